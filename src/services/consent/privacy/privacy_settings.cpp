/*
 * Turns a small JSON file into the privacy settings and builds the support mail link. Loading
 * reads the file and passes its text to the parser, which accepts the whole document or rejects it
 * with one message. Both report failure through an optional error string, so a caller may pass
 * null for it.
 */
#include "services/consent/privacy/privacy_settings.hpp"

#include <cctype>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/core/file_reader.hpp"

namespace VorbelSDK {
namespace {

// Checked when reading the file and again on parsed text; exactly 1,048,576 bytes still passes.
constexpr std::uintmax_t kMaxSettingsBytes = 1024 * 1024;

bool Unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// Works byte by byte, so "a&b c" becomes "a%26b%20c" and a two-byte UTF-8 letter becomes two
// escapes. The unsigned char matters: isalnum is undefined for negative values.
std::string Encode(const std::string& text, bool keepAt) {
  std::string out;
  for (unsigned char c : text) {
    if (Unreserved(c) || (keepAt && c == '@')) {
      out += char(c);
    } else {
      // Room for "%", two hex digits and the terminating zero.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

std::string MailToLink(const std::string& address, const std::string& subject) {
  return "mailto:" + Encode(address, true) + "?subject=" + Encode(subject, false);
}

std::optional<PrivacySettings> ParsePrivacySettings(const std::string& text, const std::string& file,
                                                    std::string* error) {
  auto fail = [&](const std::string& what) -> std::optional<PrivacySettings> {
    if (error) *error = file + ": " + what;
    return std::nullopt;
  };
  if (text.size() > kMaxSettingsBytes) return fail("larger than 1 MiB");
  // The last two arguments turn exceptions off, so bad input comes back as a discarded value, and
  // let comments through.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false, true);
  if (j.is_discarded()) return fail("not valid JSON");
  if (!j.is_object()) return fail(std::string("expected an object, found ") + j.type_name());
  PrivacySettings s;
  for (auto& [key, value] : j.items()) {
    std::string* out = key == "privacyPolicyUrl"     ? &s.privacyPolicyUrl
                       : key == "supportMail"        ? &s.supportMail
                       : key == "supportMailSubject" ? &s.supportMailSubject
                                                     : nullptr;
    // Returning here drops the partly filled settings, so a caller never sees some keys applied
    // and others not.
    if (!out) return fail(key + ": unknown key (known: \"privacyPolicyUrl\", \"supportMail\", \"supportMailSubject\")");
    if (!value.is_string()) return fail(key + ": expected a string, found " + value.type_name());
    *out = value.get<std::string>();
  }
  return s;
}

std::optional<PrivacySettings> LoadPrivacySettings(const std::string& path, std::string* error) {
  const zem::FileText file = zem::ReadFile(path, kMaxSettingsBytes);
  if (!file.ok()) {
    if (error) *error = zem::FileError(path, file, "settings file");
    return std::nullopt;
  }
  return ParsePrivacySettings(file.text, path, error);
}

}  // namespace VorbelSDK
