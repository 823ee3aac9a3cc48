/*
 * Draws one cube with the outline pass and judges the result by counting outline-coloured pixels
 * in the frame read back. The fixture builds the scene, and each test changes the outline or its
 * renderer, calls Draw() and then measures. The counting methods read the pixels of the last
 * Draw(), so a change shows only after another one.
 */
#include <gtest/gtest.h>

#include "render_fixture.hpp"

namespace zem::test {
namespace {

const Color kOutlineColor{0.1f, 0.9f, 0.2f, 1};
const Rgb kOutlineRgb = Rgb::Of(kOutlineColor);

// A white unlit cube in the middle of a dark screen, outlined in green when asked.
class OutlineTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A skip in the base SetUp returns from that function only, so this one has to stop by itself.
    if (!renderer) return;
    MakeCamera({0, 0, 0, 1});
    holder = &engine->CreateObject("Holder");
    cube = &MakeMesh("Cube", MeshKind::Cube, {0, 0, 0}, {1, 1, 1, 1}, holder);
    cube->material.lit = false;
    cube->transform().SetLocalScale({3, 3, 3});
    outlineRenderer = &engine->CreateObject("Outlines").AddComponent<OutlineRenderer>();
  }

  Outline& AddOutline(Object& on) {
    auto& o = on.AddComponent<Outline>();
    o.color = kOutlineColor;
    return o;
  }

  // Outline-coloured pixels walking right from the cube's right edge along the middle row.
  int OutlineWidth() {
    int y = height / 2, x = width / 2;
    while (x < width && At(x, y).Near({255, 255, 255}, 8)) ++x;
    int n = 0;
    // Stops at the first black pixel. Blended pixels at the rim are passed over without being
    // counted.
    for (; x < width; ++x) {
      Rgb p = At(x, y);
      if (p.Near({0, 0, 0}, 8)) break;
      if (p.Near(kOutlineRgb, 40)) ++n;
    }
    return n;
  }

  // Outline-coloured pixels anywhere on screen.
  int OutlinePixels() {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y).Near(kOutlineRgb, 40)) ++n;
    return n;
  }

  // Borrowed from the engine's objects; they stay null when the test is skipped.
  Object* holder = nullptr;
  MeshRenderer* cube = nullptr;
  OutlineRenderer* outlineRenderer = nullptr;
};

TEST_F(OutlineTest, OutlineShowsOnlyWhileItsComponentIsEnabled) {
  Outline& outline = AddOutline(cube->object());
  outlineRenderer->dilationPasses = 4;
  Draw();
  Shot("outline_on");
  EXPECT_GE(OutlineWidth(), 3);
  EXPECT_TRUE(At(width / 2, height / 2).Near({255, 255, 255}, 2)) << "the object itself is not covered";

  outline.SetEnabled(false);
  Draw();
  EXPECT_EQ(OutlinePixels(), 0);

  outline.SetEnabled(true);
  outlineRenderer->SetEnabled(false);
  Draw();
  EXPECT_EQ(OutlinePixels(), 0) << "no outline pass without an enabled outline renderer";
}

TEST_F(OutlineTest, OutlineOnAnAncestorCoversItsMeshes) {
  AddOutline(*holder);
  Draw();
  EXPECT_GE(OutlineWidth(), 3);
  cube->castOutline = false;
  Draw();
  EXPECT_EQ(OutlinePixels(), 0) << "a renderer that does not cast outlines stays out of the mask";
}

TEST_F(OutlineTest, MorePassesAndLargerShiftWidenTheOutline) {
  AddOutline(cube->object());
  struct Case {
    int passes;
    float shift;
  };
  const Case cases[] = {{1, 1}, {3, 1}, {6, 1}, {3, 2}, {3, 3}};
  for (const Case& c : cases) {
    outlineRenderer->dilationPasses = c.passes;
    outlineRenderer->dilationShift = c.shift;
    Draw();
    if (c.passes == 6) Shot("outline_6_passes");
    // Each pass grows the mask by the shift, in pixels of a 960-pixel-high screen.
    float expected = float(c.passes) * c.shift * std::max(1.0f, float(height) / 960.0f);
    // At a height of 1080, 3 passes with shift 2 give 3 × 2 × 1.125 = 6.75 pixels; at 960 or less
    // the factor stays 1. The tolerance leaves room for blended rim pixels.
    EXPECT_NEAR(float(OutlineWidth()), expected, 1.5f) << c.passes << " passes, shift " << c.shift;
  }
}

}  // namespace
}  // namespace zem::test
