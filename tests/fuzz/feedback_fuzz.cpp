// Feedback settings files, then the review stand-in's script they hold: refused with a
// message naming the file, or read into settings whose times are usable and whose database
// id is the 32 hexadecimal digits the pages take.
#include <cmath>
#include <string>

#include "fuzz_support.hpp"
#include "sdk/review/desktop_review.hpp"
#include "services/consent/review/feedback_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zem;
  fuzz::QuietEngine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<VorbelSDK::FeedbackSettings> s = VorbelSDK::ParseFeedbackSettings(text, "feedback.json", &error);
  if (!s) {
    if (error.find("feedback.json") == std::string::npos)
      fuzz::Broken("a refusal that does not name the file: " + error);
    return 0;
  }
  for (float t : {s->requestSeconds, s->retrySeconds, s->retryMaxSeconds})
    if (!std::isfinite(t) || t < 0) fuzz::Broken("a time that is not a usable number of seconds");
  if (!s->databaseId.empty() &&
      (s->databaseId.size() != 32 || s->databaseId.find_first_not_of("0123456789abcdef") != std::string::npos))
    fuzz::Broken("a database id that is not 32 lowercase hexadecimal digits: " + s->databaseId);
  error.clear();
  if (!s->reviewScript.empty() && !sdk::ReviewScript::FromJson(s->reviewScript, &error) && error.empty())
    fuzz::Broken("a review script refused without a reason");
  return 0;
}
