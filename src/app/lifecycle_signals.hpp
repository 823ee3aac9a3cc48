#pragma once
// The phone's system on the desktop: while a LifecycleSignals object lives, SIGUSR1 sends the
// running game to the background and SIGUSR2 brings it back, as the system's notices do on a
// phone (engine/device/app_lifecycle.hpp). A signal only sets a flag; the frame driver hands
// it to the engine before the next frame. For trying out and testing what the game keeps when
// it is ended in the background (kill it there). The previous handlers come back when the
// object goes. One at a time, on the main thread.
namespace zem {
class Engine;
}

namespace zem::app {

class LifecycleSignals {
 public:
  LifecycleSignals();
  ~LifecycleSignals();
  LifecycleSignals(const LifecycleSignals&) = delete;
  LifecycleSignals& operator=(const LifecycleSignals&) = delete;

  // Reports the signals that came since the last call to the engine, in order of their kind
  // (background, then foreground, when both came).
  static void Deliver(Engine& engine);
};

}  // namespace zem::app
