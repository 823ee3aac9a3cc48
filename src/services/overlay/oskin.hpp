#pragma once
// Oskin: the game's side of the publisher's overlay plug-in for Android, used only through its
// static operations. The first of them creates the one instance of the process: it makes the
// plug-in object (a new com.vorbel.oskin.Oskin, through the Java bridge of the current engine:
// the first operation is the overlay manager's, on the main thread) and reads the activity from the engine's player
// class (its static "currentActivity"). It is created exactly once, also when several threads ask at the same time, and
// is never released.
//
// Creation fails off Android (the desktop game's bridge has no Java), when the plug-in's class
// is missing, or when there is no activity. The failure is remembered for the rest of the
// process: every later static operation fails the same way without trying again. The
// instance and its failure are process-wide, not per engine, because what they stand for is:
// the Java objects live in the process's one Java VM, and whether the plug-in can be reached
// does not change while the process runs. Tests that need a fresh instance run in a process
// of their own.
//
// Failures are exceptions (std::runtime_error; the bridge's JavaException): a failed creation,
// or a Java call that fails. Launch() alone never throws; its result carries the failure.
//
// Threads: every static operation may be called from any thread. The plug-in calls back on
// threads of its own; callbacks are not moved to the main thread (see SubscribeToEvents).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "services/overlay/pending.hpp"

namespace VorbelSDK {

class DelayTimer;

// The screen side of the overlay. Crosses to the plug-in as its name.
enum class OverlaySide : std::int32_t { left = 0, right = 1 };

// "left", "right"; any other value as its decimal number.
std::string OverlaySideName(OverlaySide side);
// The sides by name, as the scene data gives them ("left", "right").
std::vector<std::pair<std::string, OverlaySide>> OverlaySideNames();

class Oskin {
 public:
  static constexpr const char* kPluginClass = "com.vorbel.oskin.Oskin";
  // An unanswered launch yields false after this much real time.
  static constexpr std::chrono::milliseconds kLaunchTimeLimit{10000};

  // The proxies handed to the plug-in (defined in oskin_callbacks.hpp): LaunchCallback
  // completes a launch's result with the plug-in's answer unless it is complete already;
  // EventCallback forwards each event name to a callback.
  class LaunchCallback;
  class EventCallback;

  // Calls launch(callback) on the activity with a new LaunchCallback and returns at once. The
  // result is the plug-in's isSuccess, or false once kLaunchTimeLimit has passed without an
  // answer, whichever comes first; later answers are ignored. Several launches may be pending,
  // each with its own proxy and time limit. A failed creation or launch call completes the
  // result with that failure (Get rethrows it).
  static Pending<bool> Launch();
  // Calls subscribeToEvents(callback) on the plug-in object with a new EventCallback that
  // calls callback(eventName) for each event (nothing when callback is empty). The callback
  // runs on whatever thread the plug-in reports on, so it must be safe there. A null event
  // name arrives as "".
  static void SubscribeToEvents(std::function<void(const std::string&)> callback);
  // Calls hideOskin() on the activity, launched or not.
  static void Close();
  // Calls setOverlaySide(activity, OverlaySideName(side)) on the plug-in object.
  static void SetOverlaySide(OverlaySide side);
  // Calls setOverlayTopPadding(activity, topPadding) on the plug-in object, as a Java int.
  static void SetOverlayTopPadding(std::int32_t topPadding);

  // The timer that launch time limits run on from now on: the real-time one (nullptr), or a
  // manual one in tests. Launches already pending keep theirs.
  static void UseTimer(std::shared_ptr<DelayTimer> timer);

  ~Oskin();
  Oskin(const Oskin&) = delete;
  Oskin& operator=(const Oskin&) = delete;

 private:
  Oskin();  // throws when the plug-in object or the activity cannot be obtained
  static Oskin& Instance();

  Pending<bool> LaunchInternal();
  void SubscribeToEventsInternal(std::function<void(const std::string&)> callback);
  void CloseInternal();
  void SetOverlaySideInternal(OverlaySide side);
  void SetOverlayTopPaddingInternal(std::int32_t topPadding);

  struct JavaSide;  // the plug-in object and the activity
  std::unique_ptr<JavaSide> java_;
};

}  // namespace VorbelSDK
