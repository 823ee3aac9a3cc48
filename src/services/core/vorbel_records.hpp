#pragma once
// Small records of the publisher SDK that the editor and build tools use. They carry data
// only; no runtime operation reads them.
#include <string>
#include <utility>

#include "engine/core/component.hpp"

namespace VorbelSDK {

// Field annotation: marks the ad manager's attribution developer key field.
struct DevKeyAttribute {};

// Field annotation: a help text shown above a field in the editor.
struct HelpBoxAttribute {
  explicit HelpBoxAttribute(std::string text) : text(std::move(text)) {}
  std::string text;
};

// Base of the publisher's data assets.
struct ExpandableScriptableObject {
  virtual ~ExpandableScriptableObject() = default;
};

// The ad network's application ids for Android and iOS.
struct GoogleAdMobIds : ExpandableScriptableObject {
  std::string AdMobIDAndroid;
  std::string AdMobIdIOS;
};

// The same two ids, as the ad helper asset holds them.
struct VorbelAdMobHelper {
  std::string AdMobIOSId;
  std::string AdMobAndroidId;
};

// A marker component: its presence on a scene object is the flag. No fields, no behaviour.
class FacebookAdditionalFlag : public zem::Component {
 public:
  ZEM_COMPONENT(FacebookAdditionalFlag);
};

}  // namespace VorbelSDK
