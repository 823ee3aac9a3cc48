#pragma once
// A tiny physics scene: boxes, spheres and a floor, stepped one fixed step per frame.
#include <functional>
#include <string>
#include <vector>

#include "engine/physics/physics.hpp"
#include "scene_test.hpp"

namespace zem::test {

constexpr float kStep = 0.02f;  // one physics step per frame at the default fixed rate

// Records every contact begin its object receives; an optional reaction runs after recording.
class ContactLog : public Component {
 public:
  void OnContactBegin(const Contact& c) override {
    contacts.push_back(c);
    if (react) react(c);
  }
  int CountWith(const Object* other) const {
    int n = 0;
    for (const Contact& c : contacts) n += c.other == other ? 1 : 0;
    return n;
  }
  std::vector<Contact> contacts;
  std::function<void(const Contact&)> react;
};

class PhysicsTest : public SceneTest {
 public:
  // A box collider object; with a body when dynamic or kinematic.
  enum class Kind { Static, Dynamic, Kinematic };

 protected:
  PhysicsWorld& world() { return engine->System<PhysicsWorld>(); }
  void Steps(int n) { engine->RunFrames(n, kStep); }

  Object& Box(const std::string& name, Vec3 pos, Vec3 size, Kind kind = Kind::Static, Object* parent = nullptr) {
    Object& o = engine->CreateObject(name, parent);
    o.transform().SetPosition(pos);
    if (kind != Kind::Static) {
      auto& rb = o.AddComponent<Rigidbody>();
      rb.SetKinematic(kind == Kind::Kinematic);
    }
    o.AddComponent<BoxCollider>().size = size;
    return o;
  }
  Object& Floor() { return Box("Floor", {0, -0.5f, 0}, {20, 1, 20}); }
  static Rigidbody& Body(Object& o) { return *o.GetComponent<Rigidbody>(); }
  static Collider& Shape(Object& o) { return *o.GetComponent<Collider>(); }
};

}  // namespace zem::test
