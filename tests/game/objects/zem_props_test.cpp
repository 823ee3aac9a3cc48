/*
 * Checks two props that follow outside state: a backdrop sized from its camera and the screen, and
 * a particle effect that obeys the stage actions. Each test sets the fields before building, then
 * turns the screen or sends an action and reads the result back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "game/objects/stage_fixture.hpp"
#include "game/objects/zem_gradient.hpp"
#include "game/objects/zem_part_level.hpp"

namespace zem::test {
namespace {

using PropsTest = StageTest;

// The backdrop fills the view of a perspective or an orthographic camera on a 9:16 screen,
// and follows a change of the aspect ratio in width only.
TEST_F(PropsTest, BackdropFillsTheCameraViewAndFollowsTheAspect) {
  // Each row relies on either fov or size. The expected height is a tenth of the view's: 2 × 990 ×
  // tan(30°) / 10 = 114.315 in perspective, and 2 × 10 / 10 = 2 in orthographic, where distance
  // plays no part.
  struct Row {
    bool orthographic;
    float fov, size;
    float height;  // expected
  };
  const Row rows[] = {
      {false, 60.0f, 5.0f, 114.315f},  // tan(30°) × 990 / 5
      {true, 60.0f, 10.0f, 2.0f},
  };
  engine->screen = {540, 960};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.orthographic ? "orthographic" : "perspective");
    // The previous row ends with the screen turned, so each row starts by setting it upright
    // again.
    engine->screen = {540, 960};
    Object& camObj = Unbuilt("Camera");
    auto& cam = camObj.AddComponent<Camera>();
    cam.orthographic = r.orthographic;
    cam.fieldOfView = r.fov;
    cam.orthographicSize = r.size;
    Object& plane = Unbuilt("Backdrop", {0, 0, 3}, &camObj);
    auto& renderer = plane.AddComponent<MeshRenderer>();
    renderer.mesh = MeshKind::Plane;
    // Disabled first, so the check after Build proves that building the backdrop turns it on.
    renderer.SetEnabled(false);
    auto& g = plane.AddComponent<Zem_Gradient>();
    g.plane_camera = &cam;
    Build(camObj);

    EXPECT_TRUE(renderer.enabled());
    EXPECT_TRUE(Near(plane.transform().localPosition(), {0, 0, 990}));
    Step();
    EXPECT_NEAR(g.height, r.height, 1e-2f);
    EXPECT_TRUE(Near(plane.transform().localScale(), {r.height * 9.0f / 16.0f, 1, r.height}, 1e-2f));

    engine->screen = {960, 540};  // the device turned
    Step();
    EXPECT_NEAR(g.height, r.height, 1e-2f);
    EXPECT_TRUE(Near(plane.transform().localScale(), {r.height * 16.0f / 9.0f, 1, r.height}, 1e-2f));
    camObj.Destroy();
    Step();
  }
}

TEST_F(PropsTest, LevelEffectStopsWhenTheTrashStageStartsAndPlaysAtTheWin) {
  Object& o = Unbuilt("Confetti");
  auto& p = o.AddComponent<ParticleSystem>();
  p.looping = true;
  p.rate = 10;
  p.playOnEnable = true;
  o.AddComponent<Zem_PartLevel>();
  Build(o);
  Step();
  ASSERT_TRUE(p.IsPlaying());
  // A looping effect does not run out by itself, and no Step follows, so the stop has to happen
  // within DoAction.
  Zem_State::DoAction("main", "start_trash");
  EXPECT_FALSE(p.IsPlaying());
  Zem_State::DoAction("main", "start_win");
  EXPECT_TRUE(p.IsPlaying());
}

}  // namespace
}  // namespace zem::test
