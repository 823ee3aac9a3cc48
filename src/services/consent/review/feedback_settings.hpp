#pragma once
// The deployment settings of the feedback service and the store-review stand-in, from a
// settings file under data/ (data/settings/feedback.json), never from code; the scene names
// the file (VorbelFeedbackManager.SettingsFile, VorbelReviewsManager.SettingsFile).
//
//   { "notion": { "address": "https://api.notion.com", "token": "", "databaseId": "" },
//     "ipEchoAddress": "https://...", "geolocationAddress": "https://.../",
//     "requestSeconds": 30,                      // time limit of one page request
//     "retrySeconds": 30, "retryMaxSeconds": 3600,  // first delay before a resend, doubling to the cap
//     "reviewStandIn": { the store-review stand-in's script, see sdk/review/desktop_review.hpp } }
//
// Every key is optional; // and /* */ comments are allowed. The environment variable
// ZEM_NOTION_TOKEN, when set, gives the token instead of the file. The token is a secret: it
// is never logged, shown or put into an error message.
#include <optional>
#include <string>

namespace VorbelSDK {

struct FeedbackSettings {
  std::string notionAddress;  // the API host, without a trailing slash
  std::string token;
  std::string databaseId;          // 32 lowercase hexadecimal digits
  std::string ipEchoAddress;       // "" = no country look-up
  std::string geolocationAddress;  // ends with a slash; "" = no country look-up
  float requestSeconds = 30;
  float retrySeconds = 30;
  float retryMaxSeconds = 3600;
  std::string reviewScript;  // the stand-in's script as JSON text; "" = its defaults

  // Feedback can be sent: an address, a token and a database id.
  bool SendsFeedback() const { return !notionAddress.empty() && !token.empty() && !databaseId.empty(); }
  bool LooksUpCountry() const { return !ipEchoAddress.empty() && !geolocationAddress.empty(); }
};

// Reads a settings file (a regular file of at most 256 KiB), then the environment. nullopt
// when it cannot be read or holds something unexpected, with *error naming the file and the
// key (never a token's value).
[[nodiscard]] std::optional<FeedbackSettings> LoadFeedbackSettings(const std::string& path, std::string* error);
// The same from text; file names the source in messages. The environment is not read.
[[nodiscard]] std::optional<FeedbackSettings> ParseFeedbackSettings(const std::string& text, const std::string& file,
                                                                    std::string* error);

}  // namespace VorbelSDK
