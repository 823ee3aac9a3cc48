// Social SDK settings files, read from a file as the game reads them: refused with a message
// and the settings left as they were, or read into usable times.
#include <cmath>
#include <string>

#include "fuzz_support.hpp"
#include "sdk/social/social_sdk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zem;
  fuzz::QuietEngine();
  const std::string path = fuzz::ScratchDir() + "/social.json";
  if (!fuzz::WriteFile(path, data, size)) fuzz::Broken("cannot write " + path);
  sdk::SocialSettings settings, before;
  settings.coverAfterSeconds = before.coverAfterSeconds = 7;  // not a default, to see it kept
  std::string error;
  if (!sdk::LoadSocialSettings(path, settings, &error)) {
    if (error.empty()) fuzz::Broken("a refusal without a message");
    if (settings.initOutcome != before.initOutcome || settings.initDelaySeconds != before.initDelaySeconds ||
        settings.initializedAtStart != before.initializedAtStart ||
        settings.coverAfterSeconds != before.coverAfterSeconds || settings.coverSeconds != before.coverSeconds)
      fuzz::Broken("a refused file changed the settings");
    return 0;
  }
  for (float t : {settings.initDelaySeconds, settings.coverAfterSeconds, settings.coverSeconds})
    if (!std::isfinite(t)) fuzz::Broken("a time that is not a number of seconds");
  return 0;
}
