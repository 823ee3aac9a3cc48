// Draw lists are built without GL: these tests run anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

// Each test sets up a small scene, turns it into plain lists with BuildDrawLists and checks those
// lists, with no Renderer or window needed. The fixture adds one camera at z = -10 with no
// rotation, so it looks along +Z and a mesh at depth z lies z + 10 in front of it. The numbers
// expected below rest on that placing.
class DrawListsTest : public SceneTest {
 protected:
  void SetUp() override {
    // The base class goes first: the engine it sets up is used on the very next line.
    SceneTest::SetUp();
    Object& cam = engine->CreateObject("Camera");
    cam.transform().SetLocalPosition({0, 0, -10});
    camera = &cam.AddComponent<Camera>();
  }

  // The position is local to the parent, and mesh kind and material keep their defaults, so a test
  // sets only what it is about.
  MeshRenderer& Mesh(const std::string& name, Vec3 position, Object* parent = nullptr) {
    Object& o = engine->CreateObject(name, parent);
    o.transform().SetLocalPosition(position);
    return o.AddComponent<MeshRenderer>();
  }

  // Keeps the order of the list, so one comparison checks both which meshes are drawn and how they
  // are sorted. It follows the renderer pointers, so the objects must still exist.
  std::vector<std::string> Names(const std::vector<DrawLists::Mesh>& meshes) const {
    std::vector<std::string> out;
    for (const auto& m : meshes) out.push_back(m.renderer->object().name());
    return out;
  }

  // Refills the same member on every call: a reference taken into the lists before a second Build
  // must not be used after it.
  DrawLists& Build() {
    BuildDrawLists(*engine, lists);
    return lists;
  }

  Camera* camera = nullptr;
  DrawLists lists;
};

TEST_F(DrawListsTest, LeavesOutWhatIsNotActiveOrNotInView) {
  struct Case {
    const char* name;
    // Plain function pointers are enough because the lambdas capture nothing; the mesh and its
    // parent come in as arguments.
    void (*change)(MeshRenderer& r, Object& parent);
    bool drawn;
  };
  const Case cases[] = {
      {"visible", [](MeshRenderer&, Object&) {}, true},
      {"renderer disabled", [](MeshRenderer& r, Object&) { r.SetEnabled(false); }, false},
      {"object inactive", [](MeshRenderer& r, Object&) { r.object().SetActive(false); }, false},
      {"parent inactive", [](MeshRenderer&, Object& p) { p.SetActive(false); }, false},
      {"destroyed this frame", [](MeshRenderer& r, Object&) { r.object().Destroy(); }, false},
      {"behind the camera",
       [](MeshRenderer& r, Object&) {
         // 20 units behind the camera, which stands at z = -10.
         r.transform().SetLocalPosition({0, 0, -30});
       },
       false},
      {"far off to the side",
       [](MeshRenderer& r, Object&) {
         r.transform().SetLocalPosition({80, 0, 0});
       },
       false},
      {"large, centre off screen",
       [](MeshRenderer& r, Object&) {
         r.transform().SetLocalPosition({80, 0, 0});
         // The centre is as far off as in the case before, but a mesh one unit wide now spans x =
         // -20 to 180 and crosses the view. Culling by the centre alone would lose it.
         r.transform().SetLocalScale({200, 1, 1});
       },
       true},
  };
  for (const Case& c : cases) {
    Object& parent = engine->CreateObject(std::string("Parent ") + c.name);
    MeshRenderer& r = Mesh(c.name, {0, 0, 0}, &parent);
    c.change(r, parent);
    // No Step between the change and the build, so an object destroyed in this frame has to be
    // left out by the build itself.
    Build();
    EXPECT_EQ(lists.opaque.size(), c.drawn ? 1u : 0u) << c.name;
    // Clears the case away, mesh included, before the next one; a leftover mesh would upset the
    // count of the list.
    parent.Destroy();
    Step();
  }
}

TEST_F(DrawListsTest, SortsOpaqueFrontToBackAndTransparentBackToFront) {
  // Created as mid, near, far, which is neither of the expected orders, so a list left in creation
  // order fails both checks. The depths are 10, 5 and 15.
  for (auto [name, z] : {std::pair{"mid", 0.0f}, {"near", -5.0f}, {"far", 5.0f}}) {
    Mesh(std::string("opaque ") + name, {0, 0, z});
    Mesh(std::string("glass ") + name, {0.5f, 0, z}).material.transparent = true;
  }
  Build();
  EXPECT_EQ(Names(lists.opaque), (std::vector<std::string>{"opaque near", "opaque mid", "opaque far"}));
  EXPECT_EQ(Names(lists.transparent), (std::vector<std::string>{"glass far", "glass mid", "glass near"}));
}

TEST_F(DrawListsTest, CarriesTheCameraTheFirstEnabledLightAndTheMaterial) {
  Object& off = engine->CreateObject("Off light");
  // Created before the lamp, so taking simply the first light would pick this disabled one.
  off.AddComponent<Light>().SetEnabled(false);
  Object& lamp = engine->CreateObject("Lamp");
  lamp.transform().SetLocalRotation(EulerDegrees({90, 0, 0}));
  auto& light = lamp.AddComponent<Light>();
  light.color = {1, 0.5f, 0.5f, 1};
  light.intensity = 2;
  MeshRenderer& r = Mesh("Ball", {1, 2, 3});
  r.mesh = MeshKind::Sphere;
  r.material.color = {0.1f, 0.2f, 0.3f, 1};
  r.material.lit = true;
  Build();
  ASSERT_TRUE(lists.hasCamera);
  EXPECT_EQ(lists.cameraPosition, Vec3(0, 0, -10));
  EXPECT_NEAR(glm::distance(lists.lightDirection, light.direction()), 0.0f, 1e-5f);
  // Colour times intensity, alpha included: (1, 0.5, 0.5, 1) * 2.
  EXPECT_EQ(lists.lightColor, Color(2, 1, 1, 2));
  ASSERT_EQ(lists.opaque.size(), 1u);
  const auto& m = lists.opaque[0];
  EXPECT_EQ(m.renderer, &r);
  EXPECT_EQ(m.mesh, MeshKind::Sphere);
  EXPECT_EQ(Vec3(m.model[3]), Vec3(1, 2, 3));
  EXPECT_EQ(m.color, r.material.color);
  EXPECT_TRUE(m.lit);
  // Depth runs along the view direction: 3 - (-10) = 13. The straight distance to the ball would
  // be about 13.19.
  EXPECT_FLOAT_EQ(m.depth, 13.0f);

  // The material's lit flag stays true, so the gradient has to override it. The entry is read from
  // the list again because Build has refilled it since m was bound.
  r.material.gradient = true;
  Build();
  EXPECT_FALSE(lists.opaque[0].lit) << "the gradient is unlit";
  EXPECT_TRUE(lists.opaque[0].gradient);
}

TEST_F(DrawListsTest, WithoutCameraOnlyTheUiIsListed) {
  camera->SetEnabled(false);
  // In plain view of the fixture's camera, so only the disabled camera can empty the list.
  Mesh("Cube", {0, 0, 0});
  Build();
  EXPECT_FALSE(lists.hasCamera);
  EXPECT_TRUE(lists.opaque.empty());
}

TEST_F(DrawListsTest, OutlinedMeshesAreThoseUnderAnEnabledOutline) {
  Object& group = engine->CreateObject("Group");
  MeshRenderer& child = Mesh("Child", {0, 0, 0}, &group);
  MeshRenderer& plain = Mesh("Plain", {1, 0, 0});
  Outline& outline = group.AddComponent<Outline>();
  outline.color = {0, 1, 0, 1};
  // Rebuilds the lists on each call, so every check sees the switches as they stand then. A mesh
  // that is not listed counts as not outlined.
  auto outlined = [&](const MeshRenderer& r) {
    Build();
    for (const auto& m : lists.opaque)
      if (m.renderer == &r) return m.outlined;
    return false;
  };
  EXPECT_FALSE(outlined(child)) << "no outline renderer: no outline pass";
  auto& pass = engine->CreateObject("Outlines").AddComponent<OutlineRenderer>();
  EXPECT_TRUE(outlined(child));
  EXPECT_EQ(lists.opaque[0].outlineColor, outline.color);
  EXPECT_FALSE(outlined(plain));
  EXPECT_EQ(lists.outlinePasses, pass.dilationPasses);
  outline.SetEnabled(false);
  EXPECT_FALSE(outlined(child));
  outline.SetEnabled(true);
  // The outline on the group is enabled again, so this shows that a single mesh can opt out.
  child.castOutline = false;
  EXPECT_FALSE(outlined(child));
}

TEST_F(DrawListsTest, ParticlesTakeSizeAndColourOverLife) {
  Object& o = engine->CreateObject("Sparks");
  auto& ps = o.AddComponent<ParticleSystem>();
  ps.burstCount = 5;
  ps.lifetimeJitter = 0;
  ps.Play();
  Step(10);
  Build();
  ASSERT_EQ(int(lists.particles.size()), ps.AliveCount());
  // Every listed particle matches one of the system's, with its size and colour at its age.
  for (const auto& q : lists.particles) {
    bool found = std::any_of(ps.particles().begin(), ps.particles().end(), [&](const Particle& p) {
      // Exact comparison of floats works here: nothing steps between the build and the check, so
      // the same particle state goes into both sides.
      return p.position == q.center && q.size.x == ps.SizeOf(p) && q.color == ps.ColorOf(p);
    });
    EXPECT_TRUE(found);
  }
  ps.SetEnabled(false);
  Build();
  EXPECT_TRUE(lists.particles.empty());
}

TEST_F(DrawListsTest, TextureFileIsLoadedOnceAndAFailureIsLoggedOnce) {
  MeshRenderer& a = Mesh("A", {0, 0, 0});
  MeshRenderer& b = Mesh("B", {1, 0, 0});
  // Two meshes and two builds give four chances to report the missing file; one error is expected
  // in all.
  a.material.texturePath = b.material.texturePath = (dataDir / "missing.png").string();
  Build();
  Build();
  ASSERT_EQ(lists.opaque.size(), 2u) << "drawn untextured";
  EXPECT_FALSE(lists.opaque[0].texture);
  int errors = 0;
  for (const auto& line : Log::Captured())
    if (line.level == LogLevel::Error && line.text.find("missing.png") != std::string::npos) ++errors;
  EXPECT_EQ(errors, 1);
}

TEST_F(DrawListsTest, SharedTexturesAreListedOnce) {
  auto texture = std::make_shared<Texture>(2, 2);
  for (int i = 0; i < 3; ++i) Mesh("M" + std::to_string(i), {float(i), 0, 0}).material.texture = texture;
  Build();
  ASSERT_EQ(lists.textures.size(), 1u);
  EXPECT_EQ(lists.textures[0], texture);
  for (const auto& m : lists.opaque) EXPECT_EQ(m.texture.get(), texture.get());
}

TEST_F(DrawListsTest, LargeMeshesBehindComeAfterSmallOnesInFrontOfThem) {
  // For meshes one unit deep, the floor reaches z = 12 (depth 22) and the box z = 4.5 (depth
  // 14.5), so the box comes first. By their centres, at depths 12 and 14, the floor would.
  MeshRenderer& floor = Mesh("Floor", {0, -1, 2});
  floor.transform().SetLocalScale({20, 0.2f, 20});
  Mesh("Box", {0, 0, 4});
  Build();
  EXPECT_EQ(Names(lists.opaque), (std::vector<std::string>{"Box", "Floor"})) << "by the far side, not the centre";
}

// What the renderer compares to tell whether a frame needs drawing, and which part of it.
TEST_F(DrawListsTest, ComparingFramesFindsWhatChanged) {
  MeshRenderer& cube = Mesh("Cube", {0, 0, 0});
  auto paint = std::make_shared<Texture>(4, 4);
  cube.material.texture = paint;
  Object& canvas = engine->CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  auto image = [&](const char* name, Vec2 at) -> RectTransform& {
    Object& o = engine->CreateObject(name, &canvas);
    auto& rect = o.AddComponent<RectTransform>();
    rect.anchorMin = rect.anchorMax = {0, 0};
    rect.anchoredPosition = at;
    rect.sizeDelta = {100, 100};
    o.AddComponent<Image>();
    return rect;
  };
  // A 100-unit quad around its position: x from 150 to 250, and from 200 to 300 after the move
  // below. The changed area must therefore span 150 to 300.
  RectTransform& first = image("First", {200, 300});
  image("Second", {600, 900});
  RectTransform& third = image("Third", {1000, 300});
  Step();
  DrawLists before, after;
  BuildDrawLists(*engine, before);
  BuildDrawLists(*engine, after);
  EXPECT_FALSE(CompareFrames(before, after).any()) << "the same scene twice";

  // Only the UI: the area covers the quad where it was and where it is, and no other quad.
  first.anchoredPosition += Vec2(50, 0);
  Step();
  BuildDrawLists(*engine, after);
  FrameChange change = CompareFrames(before, after);
  EXPECT_FALSE(change.scene);
  ASSERT_TRUE(change.ui);
  const float px = 1.0f / Canvas::UnitsPerPixel(*engine);  // screen pixels per canvas unit
  EXPECT_LE(change.uiArea.min.x, 150 * px);
  EXPECT_GE(change.uiArea.max.x, 300 * px);
  EXPECT_LT(change.uiArea.max.y, 850 * px) << "the second image is the same: not in the area";

  // A quad that goes away counts where it was.
  BuildDrawLists(*engine, before);
  // The frame before was rebuilt after the first image moved, so that move no longer counts. This
  // quad covers x from 950 to 1050, well clear of the first one.
  third.object().SetActive(false);
  Step();
  BuildDrawLists(*engine, after);
  change = CompareFrames(before, after);
  ASSERT_TRUE(change.ui);
  EXPECT_GE(change.uiArea.max.x, 1050 * px);
  EXPECT_GT(change.uiArea.min.x, 900 * px) << "from the removed quad only";

  // The 3D part: a moved mesh, a painted texture, another screen size.
  struct Case {
    const char* what;
    // std::function, since these changes capture the test's locals. They are not undone: each case
    // is compared with a frame built just before it.
    std::function<void()> change;
  };
  const Case cases[] = {
      {"moved",
       [&] {
         cube.transform().SetLocalPosition({0, 0.01f, 0});
       }},
      {"recoloured", [&] { cube.material.color.x = 0.5f; }},
      {"painted",
       [&] {
         paint->texel(1, 1)[0] = 0;
         // The upper bounds are exclusive: (1, 1) to (2, 2) is the one texel written. Both frames
         // refer to the same texture object, so comparing pointers could not show the change.
         paint->MarkChanged(1, 1, 2, 2);
       }},
      {"resized",
       [&] {
         engine->screen = {engine->screen.width + 10, engine->screen.height};
       }},
  };
  for (const Case& c : cases) {
    BuildDrawLists(*engine, before);
    c.change();
    BuildDrawLists(*engine, after);
    EXPECT_TRUE(CompareFrames(before, after).scene) << c.what;
  }

  // A body settling by a fraction of a pixel is still; the drift counts once it adds up.
  BuildDrawLists(*engine, before);
  const Vec3 start = cube.transform().localPosition();
  cube.transform().SetLocalPosition(start + Vec3(0.0005f, 0, 0));
  BuildDrawLists(*engine, after);
  EXPECT_FALSE(CompareFrames(before, after).scene) << "a twentieth of a pixel";
  // The frame before is deliberately not rebuilt after the tiny shift, and the new position is
  // counted from start. Rebuilding it after every small step would let a slow drift go unnoticed
  // for ever. At about 0.01 units to a pixel, 0.0005 is a twentieth and 0.02 is two.
  cube.transform().SetLocalPosition(start + Vec3(0.02f, 0, 0));
  BuildDrawLists(*engine, after);
  EXPECT_TRUE(CompareFrames(before, after).scene) << "two pixels from the picture on screen";
}

}  // namespace
}  // namespace zem::test
