#pragma once
// A repairable piece of furniture. A tap (Repair) makes the broken piece glide into the pose
// of its repaired form in 0.25 s; then the shared repair burst plays there, the piece sends
// "rep" / "repair", the repaired form appears where the template placed it, and the broken
// piece destroys its own object. The piece's Outline, if any, is off until the furniture
// stage starts.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class Object;
class Outline;
}  // namespace zem

class Zem_Repair : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Repair);
  static void Describe(zem::data::TypeBuilder<Zem_Repair>& t);

  // Remembers the current world pose and starts a 0.25 s glide from it. Does not check the
  // stage. A second call during a glide starts a second glide from the partly blended pose;
  // the first to end reports, and the repair is reported once.
  void Repair();

  void OnEnable() override;
  void OnDisable() override;
  void OnStart() override;

  // Hub handler: outlines the piece for the furniture stage.
  void OnStartMove();

  zem::Object* _NEW_ONE = nullptr;  // required scene reference: the repaired form, inactive

 private:
  zem::Routine CR_Repair(float time);
  void IDo(const std::string& act);

  std::string _module = "rep";
  zem::Outline* _out = nullptr;
  zem::Vec3 _pos{0};
  zem::Quat _rot{1, 0, 0, 0};
};
