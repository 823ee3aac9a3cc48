#pragma once
// The install-attribution SDK seam. AttributionSdk is what the ad manager and the standalone
// attribution start-up call; each engine has one implementation, chosen by the engine's
// owner when a session opens (Attribution::Use):
//  - DesktopAttribution, the stand-in (desktop_attribution.hpp). The default.
//  - NullAttribution: accepts everything, starts nothing, never reports conversion data.
// Main thread only; a listener's operations are called on the frame thread at the start of a
// frame, never inside Start.
#include <map>
#include <memory>
#include <string>

#include "engine/core/engine_seam.hpp"

namespace zem {
class Engine;
}

namespace zem::sdk {

// Receives what the SDK learns about how this install came about. The operations keep the
// names the publisher's services know them by.
class ConversionDataListener {
 public:
  virtual ~ConversionDataListener() = default;
  virtual void onConversionDataSuccess(const std::string& conversionData) = 0;
  virtual void onConversionDataFail(const std::string& error) = 0;
  virtual void onAppOpenAttribution(const std::string& attributionData) = 0;
  virtual void onAppOpenAttributionFailure(const std::string& error) = 0;
};

// Given its engine by the seam (Use): engine() is where its callbacks and widgets go.
class AttributionSdk : public EngineBound {
 public:
  virtual ~AttributionSdk() = default;
  // Whether the SDK may collect the device's Android ID and IMEI (off until set).
  virtual void SetCollectAndroidId(bool on) = 0;
  virtual void SetCollectImei(bool on) = 0;
  // Debug mode: the SDK logs what it does.
  virtual void SetIsDebug(bool on) = 0;
  // The developer key, the application id and an optional listener (nullptr = none). A
  // later call replaces all three.
  virtual void Initialize(const std::string& devKey, const std::string& appId, ConversionDataListener* listener) = 0;
  // Starts tracking this install; the conversion data then reaches the listener.
  virtual void Start() = 0;
  // The SDK's logging operation: one log line with a tag.
  virtual void Log(const std::string& tag, const std::string& text) = 0;
  // The conversion data (a JSON object as text) as a map of keys to values (strings as
  // they are, other values as their JSON text). A malformed or non-object text gives an
  // empty map.
  virtual std::map<std::string, std::string> ParseConversionData(const std::string& text) const = 0;
  // This install's identifier, made on first use and kept in the store (on the desktop a
  // random id; "" when the SDK has none).
  virtual std::string InstallId() = 0;
  // Forgets the listener if it is the one given at Initialize (a listener that goes away
  // calls this, so nothing is delivered to it afterwards).
  virtual void RemoveConversionDataListener(const ConversionDataListener* listener) = 0;
  // Called by the engine once per frame, at its start, on the main thread.
  virtual void Tick() {}
};

// The parser both implementations use (see AttributionSdk::ParseConversionData).
std::map<std::string, std::string> ParseConversionDataText(const std::string& text);

class NullAttribution : public AttributionSdk {
 public:
  void SetCollectAndroidId(bool) override {}
  void SetCollectImei(bool) override {}
  void SetIsDebug(bool) override {}
  void Initialize(const std::string&, const std::string&, ConversionDataListener*) override {}
  void Start() override {}
  void Log(const std::string&, const std::string&) override {}
  std::map<std::string, std::string> ParseConversionData(const std::string& text) const override {
    return ParseConversionDataText(text);
  }
  std::string InstallId() override { return {}; }
  void RemoveConversionDataListener(const ConversionDataListener*) override {}
};

namespace Attribution {
// The engine's implementation: NullAttribution until the session (or a test) chooses one with Use.
AttributionSdk& Of(Engine& engine);
// Chooses the engine's implementation (replacing the previous one; nullptr = NullAttribution); from
// then on it is ticked once a frame.
AttributionSdk& Use(Engine& engine, std::unique_ptr<AttributionSdk> sdk);
}  // namespace Attribution

}  // namespace zem::sdk
