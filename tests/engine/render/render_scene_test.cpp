#include <gtest/gtest.h>

#include "render_fixture.hpp"

namespace zem::test {
namespace {

// The backdrop the game uses: a plane child of the camera, turned to face it, far away and
// scaled to fill the view, with the screen-space gradient material.
MeshRenderer& MakeBackdrop(Engine& engine, Camera& camera, Color top, Color bottom) {
  Object& o = engine.CreateObject("Backdrop", &camera.object());
  constexpr float kDistance = 990.0f;
  o.transform().SetLocalPosition({0, 0, kDistance});
  o.transform().SetLocalRotation(EulerDegrees({-90, 0, 0}));
  float half = std::tan(camera.fieldOfView * 0.5f * kDeg2Rad) * kDistance / 5.0f * 1.05f;
  o.transform().SetLocalScale({half * camera.aspect(), 1, half});
  auto& r = o.AddComponent<MeshRenderer>();
  r.mesh = MeshKind::Plane;
  r.material.gradient = true;
  r.material.gradientTop = top;
  r.material.gradientBottom = bottom;
  return r;
}

Light& MakeLight(Engine& engine, Vec3 euler) {
  Object& o = engine.CreateObject("Light");
  o.transform().SetLocalRotation(EulerDegrees(euler));
  auto& light = o.AddComponent<Light>();
  light.ambient = {0.3f, 0.3f, 0.3f, 1};
  light.intensity = 0.7f;  // ambient + full light stays at 1: no channel clips and shifts the hue
  return light;
}

// Brightness-independent hue: each channel as a share of the colour's strongest one.
void ExpectHueOf(const Rgb& pixel, const Color& color, const char* where) {
  const int pc[3] = {pixel.r, pixel.g, pixel.b};
  int m = 0;
  for (int i = 1; i < 3; ++i)
    if (color[i] > color[m]) m = i;
  ASSERT_GT(pc[m], 20) << where << " " << pixel;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(float(pc[i]) / float(pc[m]), color[i] / color[m], 0.04f) << where << " " << pixel << " channel " << i;
}

TEST_F(RenderTest, LitCubeBeforeGradientBackdrop) {
  Camera& camera = MakeCamera();
  const Color top{0.45f, 0.70f, 0.95f, 1}, bottom{0.98f, 0.86f, 0.72f, 1};
  MakeBackdrop(*engine, camera, top, bottom);
  MakeLight(*engine, {40, 25, 0});
  const Color red{0.85f, 0.3f, 0.2f, 1};
  MeshRenderer& cube = MakeMesh("Cube", MeshKind::Cube, {0, 0, 0}, red);
  cube.transform().SetLocalScale({3, 3, 3});
  cube.transform().SetLocalRotation(EulerDegrees({20, 35, 0}));
  Draw();
  Shot("lit_cube_gradient");

  ExpectHueOf(At(width / 2, height / 2), red, "cube centre");
  // Faces turned differently to the light are shaded differently.
  Rgb left = At(width / 2 - 60, height / 2 - 40), right = At(width / 2 + 60, height / 2 - 40);
  ExpectHueOf(left, red, "left face");
  ExpectHueOf(right, red, "right face");
  EXPECT_GT(std::abs(left.r - right.r), 15) << left << " vs " << right;

  EXPECT_TRUE(At(width / 2, height - 1).Near(Rgb::Of(top), 3)) << At(width / 2, height - 1);
  EXPECT_TRUE(At(width / 2, 0).Near(Rgb::Of(bottom), 3)) << At(width / 2, 0);
  EXPECT_TRUE(At(5, height / 2).Near(Rgb::Of((top + bottom) * 0.5f), 4)) << "halfway up";
}

// The key light's shadow falls where the light is blocked, softened at its edge, and only
// while the light casts shadows; the ground colour lights faces turned down.
TEST_F(RenderTest, ABoxShadowsTheFloorUnderItsLight) {
  Camera& camera = MakeCamera({0, 0, 0, 1});
  camera.transform().SetLocalPosition({0, 8, -8});
  camera.transform().SetLocalRotation(EulerDegrees({45, 0, 0}));
  Light& light = MakeLight(*engine, {90, 0, 0});  // straight down
  MeshRenderer& floor = MakeMesh("Floor", MeshKind::Cube, {0, -0.1f, 0}, {0.8f, 0.8f, 0.8f, 1});
  floor.transform().SetLocalScale({12, 0.2f, 12});
  MeshRenderer& box = MakeMesh("Box", MeshKind::Cube, {0, 1.5f, 0}, {0.2f, 0.4f, 0.9f, 1});
  box.transform().SetLocalScale({2, 0.4f, 2});
  // Screen points of the floor under the box (seen past its front edge) and well away.
  auto floorAt = [&](Vec3 world) {
    const Vec3 p = camera.WorldToScreenPoint(world);
    return At(int(p.x), int(p.y));
  };
  const Vec3 under{0, 0, -0.7f}, away{3.5f, 0, -0.7f};
  Draw();
  Shot("box_shadow");
  const Rgb shaded = floorAt(under), open = floorAt(away);
  EXPECT_LT(shaded.r + 30, open.r) << shaded << " under the box, " << open << " in the open";
  EXPECT_GT(shaded.r, 40) << "a shadow keeps the ambient";

  light.shadows = false;
  Draw();
  EXPECT_TRUE(floorAt(under).Near(floorAt(away), 2)) << floorAt(under) << " vs " << floorAt(away);

  box.castShadows = false;
  light.shadows = true;
  Draw();
  EXPECT_TRUE(floorAt(under).Near(floorAt(away), 2)) << "the box casts no shadow when told not to";
}

TEST_F(RenderTest, UnlitMaterialShowsItsColourExactly) {
  MakeCamera();
  MakeLight(*engine, {90, 0, 0});  // from straight above: the front face would be dark if lit
  const Color green{0.2f, 0.7f, 0.4f, 1};
  MeshRenderer& quad = MakeMesh("Quad", MeshKind::Quad, {0, 0, 0}, green);
  quad.material.lit = false;
  quad.transform().SetLocalScale({4, 4, 1});
  Draw();
  EXPECT_TRUE(At(width / 2, height / 2).Near(Rgb::Of(green), 1)) << At(width / 2, height / 2);
}

// A red quad in front of a blue one, created near first so that creation order would draw
// them the wrong way round.
class DepthOrderTest : public RenderTest {
 protected:
  void MakeNearRedFarBlue(float alpha, bool transparent) {
    MakeCamera({0, 0, 0, 1});
    MeshRenderer& nearQuad = MakeMesh("Near", MeshKind::Quad, {0, 0, -2}, {1, 0, 0, alpha});
    MeshRenderer& farQuad = MakeMesh("Far", MeshKind::Quad, {0, 0, 2}, {0, 0, 1, alpha});
    for (MeshRenderer* r : {&nearQuad, &farQuad}) {
      r->material.lit = false;
      r->material.transparent = transparent;
      r->transform().SetLocalScale({3, 3, 1});
    }
  }
};

TEST_F(DepthOrderTest, NearerOpaqueMeshHidesFartherOneWhateverTheOrder) {
  MakeNearRedFarBlue(1.0f, false);
  Draw();
  EXPECT_TRUE(At(width / 2, height / 2).Near({255, 0, 0}, 1)) << At(width / 2, height / 2);
}

TEST_F(DepthOrderTest, TransparentMeshesBlendBackToFront) {
  MakeNearRedFarBlue(0.5f, true);
  Draw();
  // far over black: (0, 0, 0.5); near over that: (0.5, 0, 0.25).
  EXPECT_TRUE(At(width / 2, height / 2).Near({128, 0, 64}, 2)) << At(width / 2, height / 2);
}

TEST_F(RenderTest, TextureUpdatesShowTheChangedRegionOnly) {
  Camera& camera = MakeCamera({0, 0, 0, 1});
  MeshRenderer& quad = MakeMesh("Quad", MeshKind::Quad, {0, 0, 0}, {1, 1, 1, 1});
  quad.material.lit = false;
  quad.transform().SetLocalScale({8, 8, 1});
  auto texture = std::make_shared<Texture>(4, 4, 0x808080ffu);
  quad.material.texture = texture;
  Draw();
  EXPECT_TRUE(texture->changed().empty()) << "the renderer clears what it uploaded";

  // Quad spans 8 units at distance 10: texel (3, 0) is at the lower right.
  auto pixelOfTexel = [&](int tx, int ty) {
    Vec3 p = camera.WorldToScreenPoint({(float(tx) + 0.5f) * 2.0f - 4.0f, (float(ty) + 0.5f) * 2.0f - 4.0f, 0});
    return At(int(p.x), int(p.y));
  };
  std::uint8_t* t = texture->texel(3, 0);
  t[0] = 255, t[1] = 0, t[2] = 0;
  texture->MarkChanged(3, 0, 4, 1);
  // A change written without marking it must not reach the screen (only marked texels upload).
  texture->texel(0, 3)[1] = 255;
  Draw();
  Shot("texture_region_update");
  EXPECT_TRUE(pixelOfTexel(3, 0).Near({255, 0, 0}, 2)) << pixelOfTexel(3, 0);
  EXPECT_TRUE(pixelOfTexel(2, 0).Near({128, 128, 128}, 2)) << pixelOfTexel(2, 0);
  EXPECT_TRUE(pixelOfTexel(3, 1).Near({128, 128, 128}, 2)) << pixelOfTexel(3, 1);
  EXPECT_TRUE(pixelOfTexel(0, 3).Near({128, 128, 128}, 2)) << pixelOfTexel(0, 3);
}

TEST_F(RenderTest, ParticlesDrawAtTheirPositionsInTheirColour) {
  MakeCamera({0, 0, 0, 1});
  Object& o = engine->CreateObject("Sparks");
  auto& ps = o.AddComponent<ParticleSystem>();
  ps.burstCount = 1;
  ps.startSpeed = 0;
  ps.gravity = 0;
  ps.lifetime = 10;
  ps.lifetimeJitter = 0;
  ps.startSize = ps.endSize = 2.0f;
  ps.startColor = ps.endColor = {0.2f, 1.0f, 0.3f, 1};
  ps.Play();
  Draw();
  Rgb centre = At(width / 2, height / 2);
  EXPECT_GT(centre.g, 200) << centre;
  EXPECT_LT(centre.r, 80) << centre;
  EXPECT_TRUE(At(width / 2 + 150, height / 2).Near({0, 0, 0}, 1)) << "a 2-unit particle ends well inside 150 px";
}

// Every mesh kind in one lit room, with a transparent patch, sparks and an outline: each
// mesh shows its own hue where its centre lands on screen.
TEST_F(RenderTest, EveryMeshKindShowsItsColourAtItsCentre) {
  Camera& camera = MakeCamera();
  camera.transform().SetLocalPosition({0, 6, -12});
  camera.transform().SetLocalRotation(EulerDegrees({25, 0, 0}));
  MakeBackdrop(*engine, camera, {0.55f, 0.75f, 0.95f, 1}, {0.95f, 0.85f, 0.75f, 1});
  MakeLight(*engine, {50, -30, 0});
  MeshRenderer& floor = MakeMesh("Floor", MeshKind::Plane, {0, -1, 0}, {0.9f, 0.8f, 0.65f, 1});
  floor.transform().SetLocalScale({0.8f, 1, 0.8f});
  struct Item {
    MeshKind kind;
    Vec3 position;
    Color color;
  };
  const Item items[] = {
      {MeshKind::Cube, {-2.5f, 0, 1}, {0.85f, 0.3f, 0.25f, 1}},
      {MeshKind::Sphere, {0, -0.2f, 2}, {0.25f, 0.55f, 0.9f, 1}},
      {MeshKind::Cylinder, {2.5f, 0, 1}, {0.3f, 0.75f, 0.35f, 1}},
      {MeshKind::Capsule, {-1.2f, 0, -1.5f}, {0.9f, 0.7f, 0.2f, 1}},
  };
  std::vector<MeshRenderer*> meshes;
  for (const Item& it : items) {
    MeshRenderer& r = MakeMesh("Item", it.kind, it.position, it.color);
    r.transform().SetLocalScale({1.6f, it.kind == MeshKind::Sphere ? 1.6f : 1.0f, 1.6f});
    meshes.push_back(&r);
  }
  meshes[0]->transform().SetLocalRotation(EulerDegrees({0, 30, 0}));
  meshes[2]->object().AddComponent<Outline>();
  engine->CreateObject("Outlines").AddComponent<OutlineRenderer>();
  MeshRenderer& dirt = MakeMesh("Dirt", MeshKind::Quad, {1.6f, -0.99f, -2}, {0.35f, 0.25f, 0.15f, 0.6f});
  dirt.transform().SetLocalRotation(EulerDegrees({90, 0, 0}));
  dirt.transform().SetLocalScale({2, 2, 1});
  dirt.material.transparent = true;
  Object& sparks = engine->CreateObject("Sparks");
  sparks.transform().SetLocalPosition({0, 2.5f, 2});
  auto& ps = sparks.AddComponent<ParticleSystem>();
  ps.burstCount = 40;
  ps.gravity = 2;
  ps.Play();
  Step(10);
  Draw();
  Shot("room");
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    Vec3 p = camera.WorldToScreenPoint(meshes[i]->transform().position());
    ExpectHueOf(At(int(p.x), int(p.y)), items[i].color, "mesh centre");
  }
}

}  // namespace
}  // namespace zem::test
