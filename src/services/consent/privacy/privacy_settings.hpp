#pragma once
// The deployment settings of the privacy services: the publisher's privacy-policy address and
// the support mail. They live in a settings file under data/ (data/settings/privacy.json),
// never in code; the scene names the file (VorbelPrivacyManager.SettingsFile).
//
//   { "privacyPolicyUrl": "https://...",
//     "supportMail": "privacy@...",
//     "supportMailSubject": "<studio> GDPR" }
//
// Every key is optional (an absent one leaves the value empty); // and /* */ comments are
// allowed; any other key or a value that is not a string is an error naming the key.
#include <optional>
#include <string>

namespace VorbelSDK {

struct PrivacySettings {
  std::string privacyPolicyUrl;
  std::string supportMail;
  std::string supportMailSubject;
};

// Reads a settings file (a regular file of at most 1 MiB). nullopt when it cannot be read or
// holds something unexpected, with *error naming the file and the key.
[[nodiscard]] std::optional<PrivacySettings> LoadPrivacySettings(const std::string& path, std::string* error);
// The same from text; file names the source in messages.
[[nodiscard]] std::optional<PrivacySettings> ParsePrivacySettings(const std::string& text, const std::string& file,
                                                                  std::string* error);

// The link that opens a new mail: "mailto:" address "?subject=" subject, both
// percent-encoded (UTF-8 bytes; the address keeps letters, digits, "-._~" and "@", the
// subject only letters, digits and "-._~"), so a subject holding blanks, "&", "?" or "#"
// stays one subject and adds no other field.
std::string MailToLink(const std::string& address, const std::string& subject);

}  // namespace VorbelSDK
