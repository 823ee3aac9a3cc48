/*
 * Carries overlay calls from the game into the Android plug-in. Launch, Close and the other
 * overlay operations go through Instance(), which builds the one object on first use or rethrows
 * the kept failure, and then call Java on either the plug-in object or the activity. Answers come
 * back through two proxies, whose Invoke checks the Java method name and arguments before it runs
 * the C++ handler. A launch's result is shared by its proxy and a timer callback, and the first to
 * complete it wins. The timer choice is guarded by a mutex of its own, because launches may come
 * from any thread.
 */
#include "services/overlay/oskin.hpp"

#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/core/engine_static.hpp"
#include "engine/core/enum_names.hpp"
#include "sdk/android/java_bridge.hpp"
#include "services/overlay/delay_timer.hpp"
#include "services/overlay/oskin_callbacks.hpp"

namespace VorbelSDK {

namespace sdk = zem::sdk;

namespace {

// The names the plug-in takes.
constexpr zem::EnumName<OverlaySide> kSideNames[] = {
    {OverlaySide::left, "left"},
    {OverlaySide::right, "right"},
};

}  // namespace

std::string OverlaySideName(OverlaySide side) {
  // A value outside the table has no name, so 7 becomes "7".
  if (const char* name = zem::NameOf(kSideNames, side, nullptr)) return name;
  return std::to_string(static_cast<std::int32_t>(side));
}

std::vector<std::pair<std::string, OverlaySide>> OverlaySideNames() { return zem::NamePairs(kSideNames); }

// Defined here so that the header need not include the Java bridge.
struct Oskin::JavaSide {
  sdk::JavaObject oskin;
  sdk::JavaObject activity;
};

namespace {
std::mutex gTimerMutex;
// Null stands for the real-time timer.
std::shared_ptr<DelayTimer> gTimer;

std::shared_ptr<DelayTimer> LaunchTimer() {
  std::lock_guard lock(gTimerMutex);
  // Returns a shared copy, so the timer stays alive for the caller even when UseTimer replaces it
  // right after the lock is released.
  return gTimer ? gTimer : DelayTimer::RealTime();
}
}  // namespace

void Oskin::UseTimer(std::shared_ptr<DelayTimer> timer) {
  std::lock_guard lock(gTimerMutex);
  gTimer = std::move(timer);
}

Oskin::Oskin() : java_(std::make_unique<JavaSide>()) {
  // Made by the first static operation, which the overlay's manager calls on the main thread.
  zem::Engine* engine = zem::StaticEngine();
  if (!engine) throw std::runtime_error("no engine, so no Java bridge to make the overlay with");
  sdk::JavaBridge& bridge = sdk::Java::Of(*engine);
  java_->oskin = bridge.NewObject(kPluginClass);
  const sdk::JavaValue activity = bridge.GetStatic(sdk::kAndroidPlayerClass, "currentActivity");
  // Two cases are refused below: a value of another type, for which get_if gives null, and an
  // object handle that is empty.
  const auto* object = std::get_if<sdk::JavaObject>(&activity);
  if (!object || !*object)
    throw sdk::JavaException("", std::string(sdk::kAndroidPlayerClass) + ".currentActivity is " +
                                     sdk::DescribeJavaValue(activity) + ", not an activity");
  java_->activity = *object;
}

// Must stay in this file: unique_ptr can delete a JavaSide only where that type is complete.
Oskin::~Oskin() = default;

Oskin& Oskin::Instance() {
  struct Created {
    Oskin* instance = nullptr;
    std::exception_ptr failure;
  };
  // The first caller creates it while any others wait; a failure is kept and given to every
  // later caller. Never destroyed: its Java objects live as long as the process's VM.
  static const Created created = [] {
    Created c;
    try {
      c.instance = new Oskin();
    } catch (...) {
      // An exception leaving the initializer would leave the static unset, and the next call would
      // run it again. Catching it here keeps creation to one attempt.
      c.failure = std::current_exception();
    }
    return c;
  }();
  if (created.failure) std::rethrow_exception(created.failure);
  return *created.instance;
}

Pending<bool> Oskin::Launch() {
  try {
    // The catch covers a failed creation and also an error from arming the timer, which
    // LaunchInternal does outside its own try. The result is then complete on return, so awaiting
    // it does not suspend and Get rethrows at once.
    return Instance().LaunchInternal();
  } catch (...) {
    Pending<bool> failed;
    failed.Fail(std::current_exception());
    return failed;
  }
}

void Oskin::SubscribeToEvents(std::function<void(const std::string&)> callback) {
  Instance().SubscribeToEventsInternal(std::move(callback));
}

void Oskin::Close() { Instance().CloseInternal(); }

void Oskin::SetOverlaySide(OverlaySide side) { Instance().SetOverlaySideInternal(side); }

void Oskin::SetOverlayTopPadding(std::int32_t topPadding) { Instance().SetOverlayTopPaddingInternal(topPadding); }

Pending<bool> Oskin::LaunchInternal() {
  Pending<bool> result;
  // Armed before the Java call, so time spent inside that call counts toward the limit. The
  // lambda's copy shares its state with the proxy's copy and the one returned.
  LaunchTimer()->After(kLaunchTimeLimit, [result] { result.Complete(false); });
  auto callback = std::make_shared<LaunchCallback>(result);
  try {
    java_->activity.Call("launch", {callback});
  } catch (...) {
    // If the plug-in answered before the call threw, that answer stands. Otherwise this failure
    // counts, and the time limit's later Complete(false) changes nothing.
    result.Fail(std::current_exception());
  }
  return result;
}

void Oskin::SubscribeToEventsInternal(std::function<void(const std::string&)> callback) {
  java_->oskin.Call("subscribeToEvents", {std::make_shared<EventCallback>(std::move(callback))});
}

void Oskin::CloseInternal() { java_->activity.Call("hideOskin"); }

void Oskin::SetOverlaySideInternal(OverlaySide side) {
  java_->oskin.Call("setOverlaySide", {java_->activity, OverlaySideName(side)});
}

void Oskin::SetOverlayTopPaddingInternal(std::int32_t topPadding) {
  java_->oskin.Call("setOverlayTopPadding", {java_->activity, topPadding});
}

// --- proxies -------------------------------------------------------------------------------

Oskin::LaunchCallback::LaunchCallback(Pending<bool> taskCompletion)
    : JavaProxy(kInterface), taskCompletion(std::move(taskCompletion)) {}

void Oskin::LaunchCallback::onCompletion(bool isSuccess) { taskCompletion.Complete(isSuccess); }

sdk::JavaValue Oskin::LaunchCallback::Invoke(const std::string& method, const sdk::JavaArgs& args) {
  // Null for a wrong argument count or a non-boolean argument, so both end in the base class like
  // an unknown method name.
  const bool* isSuccess = args.size() == 1 ? std::get_if<bool>(&args[0]) : nullptr;
  if (method != "onCompletion" || !isSuccess) return JavaProxy::Invoke(method, args);
  onCompletion(*isSuccess);
  return std::monostate{};
}

Oskin::EventCallback::EventCallback(std::function<void(const std::string&)> onEventAction)
    : JavaProxy(kInterface), onEventAction(std::move(onEventAction)) {}

void Oskin::EventCallback::onEvent(const std::string& eventName) {
  // Calling an empty std::function would throw std::bad_function_call.
  if (onEventAction) onEventAction(eventName);
}

sdk::JavaValue Oskin::EventCallback::Invoke(const std::string& method, const sdk::JavaArgs& args) {
  if (method != "onEvent" || args.size() != 1) return JavaProxy::Invoke(method, args);
  // A string passes its text on and monostate, a Java null, becomes ""; another type, such as a
  // boolean, is refused.
  if (const auto* name = std::get_if<std::string>(&args[0]))
    onEvent(*name);
  else if (std::holds_alternative<std::monostate>(args[0]))
    onEvent("");
  else
    return JavaProxy::Invoke(method, args);
  return std::monostate{};
}

}  // namespace VorbelSDK
