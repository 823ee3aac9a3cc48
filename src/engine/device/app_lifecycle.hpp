#pragma once
// The application's place on a phone: in front of the player, or sent to the background (the
// home button, a call, another app), where the system stops it and may end the process
// without an orderly quit. The window's event pump reports what SDL says (the app will enter
// or did enter the background or the foreground); code that must act on it subscribes here
// instead of reading window events.
//
// The first background report while in front pauses play (a hold of scaled time named
// "background") and raises Changed(Background); the first foreground report while in the
// background releases the hold and raises Changed(Foreground). Further reports of the same
// side do nothing. Handlers run at once, inside the report: on a phone the process may be
// stopped as soon as the event has been taken, so whatever must be on disk is written there.
// Per engine, main thread only.
#include <cstdint>

#include "engine/core/event.hpp"

namespace zem {

class Engine;

enum class AppPhase : std::uint8_t { Foreground, Background };

// What the system said, in SDL's four steps.
enum class AppNotice : std::uint8_t {
  WillEnterBackground,
  DidEnterBackground,
  WillEnterForeground,
  DidEnterForeground
};

namespace AppLifecycle {

// Takes one report: moves the engine to the side it names, when it is not there yet.
void Report(Engine& engine, AppNotice notice);
AppPhase Phase(Engine& engine);
inline bool InBackground(Engine& engine) { return Phase(engine) == AppPhase::Background; }
// Raised with the new phase on each move.
Event<AppPhase>& Changed(Engine& engine);

}  // namespace AppLifecycle
}  // namespace zem
