// Privacy settings files: refused with a message naming the file, or read.
#include <string>

#include "fuzz_support.hpp"
#include "services/consent/privacy/privacy_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zem;
  fuzz::QuietEngine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (!VorbelSDK::ParsePrivacySettings(text, "privacy.json", &error) && error.find("privacy.json") == std::string::npos)
    fuzz::Broken("a refusal that does not name the file: " + error);
  return 0;
}
