// A camera framed for a phone's screen on wider ones: it comes closer as the aspect widens
// past the one the scene was laid out for, up to its bound, and what it draws, what a touch
// ray hits and where a world point lands on the screen stay one view.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/camera.hpp"
#include "engine/core/object.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

struct FramingCase {
  const char* name;
  int width, height;
  float designAspect, maxZoom;
  bool orthographic;
  float zoom;
};

std::ostream& operator<<(std::ostream& os, const FramingCase& c) { return os << c.name; }

const FramingCase kFramingCases[] = {
    {"PhoneAsLaidOut", 540, 960, 0.5625f, 1.2f, false, 1.0f},
    {"NarrowerPhone", 1080, 2400, 0.5625f, 1.2f, false, 1.0f},
    {"SlightlyWiderKeepsTheWidth", 720, 1152, 0.5625f, 1.2f, false, 0.625f / 0.5625f},
    {"LandscapeAtTheBound", 1136, 640, 0.5625f, 1.2f, false, 1.2f},
    {"WideLandscapeAtTheBound", 1920, 1080, 0.5625f, 1.2f, true, 1.2f},
    {"FramingOff", 1920, 1080, 0.0f, 1.2f, false, 1.0f},
    {"NoRoomToComeCloser", 1920, 1080, 0.5625f, 1.0f, false, 1.0f},
    {"BadBound", 1920, 1080, 0.5625f, NAN, false, 1.0f},
};

class CameraFramingTest : public SceneTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(CameraFramingTest, ComesCloserOnWiderScreensAndKeepsOneView) {
  const FramingCase& c = GetParam();
  engine->screen = {c.width, c.height};
  Object& o = engine->CreateObject("Camera");
  o.transform().SetPose({0, 19.5f, -9.6f}, glm::quat(glm::radians(Vec3{63, 0, 0})));
  auto& cam = o.AddComponent<Camera>();
  cam.fieldOfView = 42;
  cam.orthographic = c.orthographic;
  cam.designAspect = c.designAspect;
  cam.maxZoom = c.maxZoom;
  ASSERT_NEAR(cam.zoom(), c.zoom, 1e-5f);
  if (c.zoom == 1.0f) EXPECT_EQ(cam.effectiveFieldOfView(), 42.0f) << "a phone's view is the field of view itself";
  if (!c.orthographic) {
    const float expected = 2 * std::atan(std::tan(21 * kDeg2Rad) / c.zoom) * kRad2Deg;
    EXPECT_NEAR(cam.effectiveFieldOfView(), expected, 1e-4f);
  }

  // A point on the floor: the ray through its screen point passes through it.
  const Vec3 floor{2.5f, 0.7f, 1.0f};
  const Vec3 s = cam.WorldToScreenPoint(floor);
  const Ray ray = cam.ScreenPointToRay({s.x, s.y});
  const float t = (floor.y - ray.origin.y) / ray.direction.y;
  const Vec3 hit = ray.origin + ray.direction * t;
  EXPECT_NEAR(glm::length(hit - floor), 0, 1e-3f) << "hit at (" << hit.x << ", " << hit.y << ", " << hit.z << ")";

  // The view comes closer about the screen's middle: a point's offset from it grows by zoom.
  const float middleY = 0.5f * float(c.height);
  cam.designAspect = 0;
  const Vec3 unframed = cam.WorldToScreenPoint(floor);
  EXPECT_NEAR(s.y - middleY, (unframed.y - middleY) * c.zoom, 0.05f);
  EXPECT_NEAR(s.x - 0.5f * float(c.width), (unframed.x - 0.5f * float(c.width)) * c.zoom, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraFramingTest, ::testing::ValuesIn(kFramingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zem::test
