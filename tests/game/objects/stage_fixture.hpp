#pragma once
// A scene test with the hub back at `start`, no recorded haptic pulses and a fixed random
// seed; small builders for the objects the stage tests need.
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/engine_build.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"
#include "engine/device/haptics.hpp"
#include "game/flow/zem_state.hpp"
#include "support/scene_test.hpp"

namespace zem::test {

class StageTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Random::Seed(7);
  }

  // An object that stays quiet until Build(), so fields can be set first, as the scene
  // loader does.
  Object& Unbuilt(const std::string& name, Vec3 position = Vec3(0), Object* parent = nullptr, bool active = true) {
    Object& o = zem::detail::EngineBuild::CreateUnbuilt(*engine, name, parent, active);
    o.transform().SetLocalPosition(position);
    return o;
  }
  void Build(Object& root) { zem::detail::EngineBuild::Build(*engine, root); }

  static bool Near(Vec3 a, Vec3 b, float eps = 1e-4f) { return glm::all(glm::lessThan(glm::abs(a - b), Vec3(eps))); }
};

}  // namespace zem::test
