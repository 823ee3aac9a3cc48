#pragma once
#include <string>

namespace VorbelSDK {

// One partner whose privacy policy the privacy screens link to, as the scene lists it:
//   {"partner": "Name", "link": "https://..."}
struct PartnerPrivacyPolicy {
  std::string partner;  // display name
  std::string link;     // address of the partner's privacy-policy page
};

}  // namespace VorbelSDK
