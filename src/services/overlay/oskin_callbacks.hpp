#pragma once
// The Java proxies of the overlay bridge. Internal to services/overlay (and its tests): it
// includes the Java bridge, which game code does not see.
#include <functional>
#include <string>

#include "sdk/android/java_bridge.hpp"
#include "services/overlay/oskin.hpp"

namespace VorbelSDK {

// Implements com.vorbel.oskin.Oskin$OnCompletionCallback for one launch.
class Oskin::LaunchCallback : public zem::sdk::JavaProxy {
 public:
  static constexpr const char* kInterface = "com.vorbel.oskin.Oskin$OnCompletionCallback";

  explicit LaunchCallback(Pending<bool> taskCompletion);
  // Completes the result with isSuccess unless it is complete already. Any thread.
  void onCompletion(bool isSuccess);
  // onCompletion(boolean) from Java; anything else is refused with a Java exception.
  zem::sdk::JavaValue Invoke(const std::string& method, const zem::sdk::JavaArgs& args) override;

  Pending<bool> taskCompletion;
};

// Implements com.vorbel.oskin.Oskin$OnEventCallback.
class Oskin::EventCallback : public zem::sdk::JavaProxy {
 public:
  static constexpr const char* kInterface = "com.vorbel.oskin.Oskin$OnEventCallback";

  explicit EventCallback(std::function<void(const std::string&)> onEventAction);
  // Calls onEventAction(eventName) when there is one, on the calling thread.
  void onEvent(const std::string& eventName);
  // onEvent(String) from Java (a null name as ""); anything else is refused.
  zem::sdk::JavaValue Invoke(const std::string& method, const zem::sdk::JavaArgs& args) override;

  std::function<void(const std::string&)> onEventAction;
};

}  // namespace VorbelSDK
