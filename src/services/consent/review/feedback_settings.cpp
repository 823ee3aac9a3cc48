/*
 * Turns a JSON settings text into a FeedbackSettings or one error message. ParseFeedbackSettings
 * first goes through the keys, checking kinds and copying values, and judges the contents only
 * afterwards, so the order of the keys does not matter. The first problem ends the parse, and no
 * partly filled settings are returned. LoadFeedbackSettings reads the file, calls the parser and
 * then lets the environment's token replace the one from the file.
 */
#include "services/consent/review/feedback_settings.hpp"

#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/core/file_reader.hpp"
#include "engine/core/json_depth.hpp"

namespace VorbelSDK {
namespace {

constexpr std::size_t kMaxBytes = 256 * 1024;

bool IsWebAddress(const std::string& s) {
  if (s.rfind("http://", 0) != 0 && s.rfind("https://", 0) != 0) return false;
  // Only visible ASCII passes, 0x21 to 0x7E, which keeps spaces and line breaks out of the
  // request. Other characters have to be percent-encoded in the file.
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

bool IsToken(const std::string& s) {
  // An empty token passes, since it means that feedback is off and is no error. The allowed
  // characters keep line breaks out of the Authorization header the token is placed in.
  if (s.size() > 256) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

bool IsDatabaseId(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::optional<FeedbackSettings> ParseFeedbackSettings(const std::string& text, const std::string& file,
                                                      std::string* error) {
  // Gives nullopt back, so a check can report and leave in one return statement.
  auto fail = [&](const std::string& why) -> std::optional<FeedbackSettings> {
    if (error) *error = file + ": " + why;
    return std::nullopt;
  };
  if (text.size() > kMaxBytes) return fail("larger than 256 KiB");
  if (zem::JsonNesting(text) > 32) return fail("nested too deeply");
  // The arguments mean no callback, no exceptions and comments ignored. A syntax error therefore
  // arrives as a discarded value, which the next line tests.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false, true);
  if (j.is_discarded() || !j.is_object()) return fail("expected a JSON object");
  FeedbackSettings s;
  auto text_of = [&](const nlohmann::json& v, const std::string& key, std::string& out) {
    if (!v.is_string()) {
      // The value may be a secret: the message names the key and the kind only.
      if (error) *error = file + ": " + key + ": expected a string";
      return false;
    }
    out = v.get<std::string>();
    return true;
  };
  auto seconds_of = [&](const nlohmann::json& v, const std::string& key, float& out) {
    // The range is tested as double, before the narrowing to float: 0 and -5 fail, 0.5 and 86400
    // pass.
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() <= 0 || v.get<double>() > 86400) {
      if (error) *error = file + ": " + key + ": expected seconds above 0, at most 86400";
      return false;
    }
    out = v.get<float>();
    return true;
  };
  for (auto& [key, v] : j.items()) {
    if (key == "notion") {
      if (!v.is_object()) return fail("notion: expected an object");
      for (auto& [k, w] : v.items()) {
        if (k == "address") {
          if (!text_of(w, "notion.address", s.notionAddress)) return std::nullopt;
        } else if (k == "token") {
          if (!text_of(w, "notion.token", s.token)) return std::nullopt;
        } else if (k == "databaseId") {
          if (!text_of(w, "notion.databaseId", s.databaseId)) return std::nullopt;
        } else {
          // An unknown key is an error, not skipped, so a misspelt name is reported instead of
          // quietly leaving a default in force.
          return fail("notion." + k + ": unknown key");
        }
      }
    } else if (key == "ipEchoAddress") {
      if (!text_of(v, key, s.ipEchoAddress)) return std::nullopt;
    } else if (key == "geolocationAddress") {
      if (!text_of(v, key, s.geolocationAddress)) return std::nullopt;
    } else if (key == "requestSeconds") {
      if (!seconds_of(v, key, s.requestSeconds)) return std::nullopt;
    } else if (key == "retrySeconds") {
      if (!seconds_of(v, key, s.retrySeconds)) return std::nullopt;
    } else if (key == "retryMaxSeconds") {
      if (!seconds_of(v, key, s.retryMaxSeconds)) return std::nullopt;
    } else if (key == "reviewStandIn") {
      if (!v.is_object()) return fail("reviewStandIn: expected an object");
      // The script is carried on as JSON text; beyond being an object, its contents are not
      // checked here.
      s.reviewScript = v.dump();
    } else {
      return fail(key + ": unknown key");
    }
  }
  while (!s.notionAddress.empty() && s.notionAddress.back() == '/') s.notionAddress.pop_back();
  // Trailing slashes are already stripped at this point, because the manager appends "/v1/pages"
  // to this value. An address made of slashes alone has become empty and counts as not set.
  if (!s.notionAddress.empty() && !IsWebAddress(s.notionAddress))
    return fail("notion.address: expected an http or https address");
  if (!IsToken(s.token)) return fail("notion.token: expected letters, digits, '_' and '-' only");
  if (!s.databaseId.empty() && !IsDatabaseId(s.databaseId))
    return fail("notion.databaseId: expected 32 lowercase hexadecimal digits");
  if (!s.ipEchoAddress.empty() && !IsWebAddress(s.ipEchoAddress))
    return fail("ipEchoAddress: expected an http or https address");
  // The closing slash is required because the manager appends the IP address directly to this
  // value.
  if (!s.geolocationAddress.empty() && (!IsWebAddress(s.geolocationAddress) || s.geolocationAddress.back() != '/'))
    return fail("geolocationAddress: expected an http or https address ending with a slash");
  // A cap below the first delay is raised, not refused: retrySeconds 7200 with the default cap of
  // 3600 gives a cap of 7200.
  if (s.retryMaxSeconds < s.retrySeconds) s.retryMaxSeconds = s.retrySeconds;
  return s;
}

std::optional<FeedbackSettings> LoadFeedbackSettings(const std::string& path, std::string* error) {
  const zem::FileText file = zem::ReadFile(path, kMaxBytes);
  if (!file.ok()) {
    if (error) *error = zem::FileError(path, file, "settings file");
    return std::nullopt;
  }
  std::optional<FeedbackSettings> s = ParseFeedbackSettings(file.text, path, error);
  if (!s) return s;
  // A variable that is set but empty counts as not set. The file has to parse first, so the
  // variable cannot make up for a broken file.
  if (const char* env = std::getenv("ZEM_NOTION_TOKEN"); env && *env) {
    if (!IsToken(env)) {
      if (error) *error = "ZEM_NOTION_TOKEN: expected letters, digits, '_' and '-' only";
      return std::nullopt;
    }
    s->token = env;
  }
  return s;
}

}  // namespace VorbelSDK
