/*
 * Turns the text of a settings file into an AdsSettings, or into nothing at all when one part of
 * it is wrong. LoadAdsSettings reads the file and hands its text to ParseAdsSettings, which walks
 * the JSON object by object through a Reader. For each object the key names are checked first and
 * the values copied after that, and the first failure writes the message and ends the walk.
 */
#include "services/ads/ads_settings.hpp"

#include <initializer_list>

#include <nlohmann/json.hpp>

#include "engine/core/file_reader.hpp"

namespace VorbelSDK {
namespace {

using nlohmann::json;

// The bound is inclusive: 1048576 bytes pass, one more fails. The message in ParseAdsSettings
// spells the size out and has to change with it.
constexpr std::uintmax_t kMaxSettingsBytes = 1024 * 1024;

// Each check returns true to go on, so calls chain with && or || and stop at the first failure. It
// keeps a reference to the file name, which must outlive it.
class Reader {
 public:
  Reader(const std::string& file, std::string* error) : file_(file), error_(error) {}

  // Returns false so that a check can report and return in one statement.
  bool Fail(const std::string& where, const std::string& what) {
    if (error_) *error_ = file_ + ": " + (where.empty() ? "" : where + ": ") + what;
    return false;
  }

  // Must pass before the other methods index the object. An absent key is accepted, an unlisted
  // one is not.
  bool Keys(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
    if (!j.is_object()) return Fail(where, std::string("expected an object, found ") + j.type_name());
    for (auto& [key, value] : j.items()) {
      bool known = false;
      std::string list;
      for (const char* k : keys) {
        known = known || key == k;
        list += std::string(list.empty() ? "" : ", ") + "\"" + k + "\"";
      }
      if (!known) return Fail(Join(where, key), "unknown key (known: " + list + ")");
    }
    return true;
  }

  bool Text(const json& obj, const std::string& where, const char* key, std::string& out) {
    if (!obj.contains(key)) return true;
    // The const operator[] of nlohmann::json requires the key to exist, hence the contains test
    // before it.
    const json& j = obj[key];
    if (!j.is_string()) return Fail(Join(where, key), std::string("expected a string, found ") + j.type_name());
    out = j.get<std::string>();
    return true;
  }

  bool Optional(const json& obj, const std::string& where, const char* key, std::optional<std::string>& out) {
    // Null has to be caught here, because Text rejects it as not being a string.
    if (!obj.contains(key) || obj[key].is_null()) return true;
    std::string s;
    if (!Text(obj, where, key, s)) return false;
    out = s;
    return true;
  }

  bool Units(const json& obj, const std::string& where, const char* key, AdUnitIds& out) {
    if (!obj.contains(key)) return true;
    const json& j = obj[key];
    const std::string at = Join(where, key);
    return Keys(j, at, {"rewarded", "interstitial", "banner", "appId"}) && Optional(j, at, "rewarded", out.rewarded) &&
           Optional(j, at, "interstitial", out.interstitial) && Optional(j, at, "banner", out.banner) &&
           Optional(j, at, "appId", out.appId);
  }

  bool Script(const json& obj, const std::string& where, std::string& out) {
    if (!obj.contains("standIn")) return true;
    const json& j = obj["standIn"];
    if (!j.is_object()) return Fail(Join(where, "standIn"), std::string("expected an object, found ") + j.type_name());
    // Gives one line without indentation; with replace, dump does not throw on invalid UTF-8.
    out = j.dump(-1, ' ', false, json::error_handler_t::replace);
    return true;
  }

  static std::string Join(const std::string& where, const std::string& key) {
    // "ads.android" and "banner" give "ads.android.banner"; at the top level the key stands alone.
    return where.empty() ? key : where + "." + key;
  }

 private:
  const std::string& file_;
  std::string* error_;
};

}  // namespace

std::optional<AdsSettings> ParseAdsSettings(const std::string& text, const std::string& file, std::string* error) {
  Reader r(file, error);
  if (text.size() > kMaxSettingsBytes) {
    r.Fail("", "larger than 1 MiB");
    return std::nullopt;
  }
  // No callback, no exceptions, comments ignored: a syntax error yields a discarded value, tested
  // next.
  const json j = json::parse(text, nullptr, false, true);
  if (j.is_discarded()) {
    r.Fail("", "not valid JSON");
    return std::nullopt;
  }
  AdsSettings s;
  if (!r.Keys(j, "", {"applicationIdentifier", "ads", "attribution"}) ||
      !r.Text(j, "", "applicationIdentifier", s.applicationIdentifier))
    return std::nullopt;
  if (j.contains("ads")) {
    const json& ads = j["ads"];
    if (!r.Keys(ads, "ads", {"sdkKey", "android", "ios", "standIn"}) || !r.Text(ads, "ads", "sdkKey", s.sdkKey) ||
        !r.Units(ads, "ads", "android", s.android) || !r.Units(ads, "ads", "ios", s.ios) ||
        !r.Script(ads, "ads", s.adsScript))
      return std::nullopt;
  }
  if (j.contains("attribution")) {
    const json& a = j["attribution"];
    if (!r.Keys(a, "attribution", {"devKey", "appId", "standIn"}) ||
        !r.Optional(a, "attribution", "devKey", s.attributionDevKey) ||
        !r.Optional(a, "attribution", "appId", s.attributionAppId) || !r.Script(a, "attribution", s.attributionScript))
      return std::nullopt;
  }
  return s;
}

std::optional<AdsSettings> LoadAdsSettings(const std::string& path, std::string* error) {
  const zem::FileText file = zem::ReadFile(path, kMaxSettingsBytes);
  if (!file.ok()) {
    if (error) *error = zem::FileError(path, file, "settings file");
    return std::nullopt;
  }
  return ParseAdsSettings(file.text, path, error);
}

}  // namespace VorbelSDK
