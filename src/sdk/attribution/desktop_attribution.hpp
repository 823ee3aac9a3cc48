#pragma once
// DesktopAttribution: the attribution SDK stand-in. It sends nothing anywhere. After Start it
// reports made-up conversion data for this install (an organic install unless its script says
// otherwise) to the listener, conversionSeconds of real time later, at the start of a frame;
// with a scripted app-open attribution that follows on the next frame. It keeps the switches
// (Android ID, IMEI, debug) and the application id so that tests can read them; the developer
// key is kept but never logged (tests learn only whether one was given). Its log lines start
// with "attribution: "; its logging operation writes "attribution: <tag>: <text>" (texts
// longer than 4 KiB cut there). In debug mode it also logs each operation it is given.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/attribution/attribution_sdk.hpp"

namespace zem::sdk {

struct AttributionScript {
  float conversionSeconds = 1.0f;  // real seconds from Start to the conversion data
  bool conversionSucceeds = true;
  // The conversion data of a success; "" makes an organic install of this device.
  std::string conversionData;
  std::string conversionError = "no attribution data for this install (stand-in)";
  // An app-open attribution text delivered after the conversion data; nullopt = none.
  std::optional<std::string> appOpenAttribution;

  // { "conversionSeconds": 1, "conversion": "success" | "fail", "conversionData": "{...}",
  //   "conversionError": "text", "appOpenAttribution": "{...}" | null } (every key optional).
  // An unknown key or a wrong type is an error naming the key: nullopt, with *error set.
  static std::optional<AttributionScript> FromJson(const std::string& text, std::string* error);
};

class DesktopAttribution : public AttributionSdk {
 public:
  // Where the install id is kept in the store.
  static constexpr const char* kInstallIdKey = "sdk.attribution.install_id";

  DesktopAttribution();
  ~DesktopAttribution() override;

  void SetCollectAndroidId(bool on) override;
  void SetCollectImei(bool on) override;
  void SetIsDebug(bool on) override;
  void Initialize(const std::string& devKey, const std::string& appId, ConversionDataListener* listener) override;
  void Start() override;
  void Log(const std::string& tag, const std::string& text) override;
  std::map<std::string, std::string> ParseConversionData(const std::string& text) const override;
  std::string InstallId() override;
  void RemoveConversionDataListener(const ConversionDataListener* listener) override;
  void Tick() override;

  void SetScript(AttributionScript script);

  // What it was told, for tests.
  bool collectsAndroidId() const;
  bool collectsImei() const;
  bool isDebug() const;
  bool initialized() const;
  bool started() const;
  bool hasDevKey() const;
  const std::string& appId() const;
  const ConversionDataListener* listener() const;
  // Every use of the logging operation: (tag, text), in order.
  std::vector<std::pair<std::string, std::string>> Logged() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

namespace Attribution {
// The engine's desktop stand-in, or nullptr when another implementation was chosen (the
// app's debug keys and tests read the one the session chose).
DesktopAttribution* StandIn(const Engine& engine);
// Installs a new desktop stand-in as the engine's implementation (Use) and returns it: tests
// drive the stand-in they install.
DesktopAttribution& UseStandIn(Engine& engine);
}  // namespace Attribution

}  // namespace zem::sdk
