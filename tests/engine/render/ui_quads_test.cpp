// UI quads and text layout, without GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/render/render_assets.hpp"
#include "engine/render/ui_quads.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

using render::LayoutText;
using render::TextStyle;

// The box covering every glyph quad in the lists.
Rect2 InkBox(const DrawLists& lists) {
  // Starts inside out so that the first quad sets both corners. An empty list leaves it that way,
  // with a negative size, so callers that need a real box check the quad count first or expect
  // quads.
  Rect2 box{{1e9f, 1e9f}, {-1e9f, -1e9f}};
  for (const auto& q : lists.ui) {
    Vec2 c(q.center), h = q.size * 0.5f;
    box.min = glm::min(box.min, c - h);
    box.max = glm::max(box.max, c + h);
  }
  return box;
}

class TextLayoutTest : public SceneTest {
 protected:
  // The atlas belongs to the engine's RenderAssets, so glyphs baked by one layout are still there
  // for the next one in the same test.
  render::GlyphAtlas& atlas() { return engine->System<render::RenderAssets>().glyphs(); }
  DrawLists lists;
};

TEST_F(TextLayoutTest, AlignmentPlacesTheInkAtTheChosenSides) {
  const Rect2 rect{{100, 100}, {500, 300}};
  struct Case {
    TextAlign align;
    TextVAlign valign;
  };
  const Case cases[] = {{TextAlign::Left, TextVAlign::Top},     {TextAlign::Center, TextVAlign::Middle},
                        {TextAlign::Right, TextVAlign::Bottom}, {TextAlign::Left, TextVAlign::Bottom},
                        {TextAlign::Right, TextVAlign::Top},    {TextAlign::Center, TextVAlign::Top}};
  for (const Case& c : cases) {
    // Starts each case from an empty list, so the count and the ink box describe this layout
    // alone.
    lists.Clear();
    TextStyle style;
    style.pixelSize = 40;
    style.align = c.align;
    style.valign = c.valign;
    LayoutText("Hello", rect, style, atlas(), lists);
    ASSERT_EQ(lists.ui.size(), 5u);
    Rect2 ink = InkBox(lists);
    SCOPED_TRACE(testing::Message() << "align " << int(c.align) << " valign " << int(c.valign) << " ink " << ink.min.x
                                    << "," << ink.min.y << " – " << ink.max.x << "," << ink.max.y);
    // The distance-field margin puts quad edges a few pixels outside the glyph outlines.
    const float slack = render::GlyphAtlas::kPadding * 40 / render::GlyphAtlas::kBakeSize + 4;
    // Each alignment pins a different part of the ink: its left edge, its middle or its right
    // edge.
    switch (c.align) {
      case TextAlign::Left:
        EXPECT_NEAR(ink.min.x, rect.min.x, slack);
        break;
      case TextAlign::Center:
        EXPECT_NEAR(ink.center().x, rect.center().x, slack);
        break;
      case TextAlign::Right:
        EXPECT_NEAR(ink.max.x, rect.max.x, slack);
        break;
    }
    // The vertical checks allow 8 more pixels, because a line also has room for parts that "Hello"
    // lacks, such as descenders.
    switch (c.valign) {
      case TextVAlign::Top:
        EXPECT_NEAR(ink.max.y, rect.max.y, slack + 8);
        break;
      case TextVAlign::Middle:
        EXPECT_NEAR(ink.center().y, rect.center().y, slack + 8);
        break;
      case TextVAlign::Bottom:
        EXPECT_NEAR(ink.min.y, rect.min.y, slack + 8);
        break;
    }
    // Whatever the alignment, the text must not spill over the left or right side.
    EXPECT_GT(ink.min.x, rect.min.x - slack);
    EXPECT_LT(ink.max.x, rect.max.x + slack);
  }
}

TEST_F(TextLayoutTest, WrapsAtSpacesWhenWiderThanTheRect) {
  TextStyle style;
  style.pixelSize = 30;
  style.align = TextAlign::Left;
  const std::string words = "clean the room now";
  // The rect is far wider than the words, so this measures their natural width on one line; the
  // narrow rect below is derived from it and does not depend on the font's exact widths.
  LayoutText(words, {{0, 0}, {2000, 400}}, style, atlas(), lists);
  Rect2 oneLine = InkBox(lists);
  lists.Clear();
  LayoutText(words, {{0, 0}, {oneLine.size().x * 0.6f, 400}}, style, atlas(), lists);
  Rect2 wrapped = InkBox(lists);
  // The rect is 0.6 of the full width; the other 0.05 leaves room for the glyph quads' margin.
  EXPECT_LT(wrapped.size().x, oneLine.size().x * 0.65f);
  EXPECT_GT(wrapped.size().y, oneLine.size().y * 1.5f) << "two lines or more";
  // 5 + 3 + 4 + 3 letters make 15 quads, so none of the three spaces adds one, whether it breaks a
  // line or not.
  EXPECT_EQ(lists.ui.size(), 15u) << "spaces that break lines draw nothing; the letters all remain";

  lists.Clear();
  // Both words fit on one line of this rect, so the extra height can come only from the newline.
  LayoutText("first\nsecond", {{0, 0}, {2000, 400}}, style, atlas(), lists);
  EXPECT_GT(InkBox(lists).size().y, oneLine.size().y * 1.5f) << "a newline starts a line";
}

// A word wider than the rect breaks at its edge instead of running past it; a text taller
// than its rect shows its last lines when asked to (a field being typed into), its first ones
// otherwise.
TEST_F(TextLayoutTest, LongWordsBreakAtTheEdgeAndShowEndKeepsTheLastLines) {
  TextStyle style;
  style.pixelSize = 30;
  style.align = TextAlign::Left;
  style.valign = TextVAlign::Top;
  // Tall enough that height plays no part: this half is about the right edge alone.
  const Rect2 narrow{{0, 0}, {200, 2000}};
  const std::string word(60, 'w');
  LayoutText(word, narrow, style, atlas(), lists);
  EXPECT_EQ(lists.ui.size(), 60u) << "every letter drawn";
  const Rect2 ink = InkBox(lists);
  // The glyph margin is stored at the bake size, so it is scaled to this text's 30 pixels, with 4
  // more to spare.
  const float slack = render::GlyphAtlas::kPadding * 30 / render::GlyphAtlas::kBakeSize + 4;
  EXPECT_LT(ink.max.x, narrow.max.x + slack) << "nothing past the edge";
  EXPECT_GT(ink.size().y, 200.0f) << "several lines";

  // Ten lines in a rect three lines tall.
  std::string lines;
  // Gives "a" to "j" with newlines between them but none after "j"; a trailing one could add an
  // empty eleventh line and upset the count of last lines. With one letter a line, the quad count
  // is the line count.
  for (char c = 'a'; c < 'a' + 10; ++c) lines += std::string(1, c) + (c < 'a' + 9 ? "\n" : "");
  // lineHeight is in bake-size pixels and is scaled to 30; the 2 extra pixels keep rounding from
  // pushing the third line out.
  const Rect2 short3{{0, 0}, {600, 3 * atlas().lineHeight() * 30 / render::GlyphAtlas::kBakeSize + 2}};
  for (bool showEnd : {false, true}) {
    lists.Clear();
    style.showEnd = showEnd;
    LayoutText(lines, short3, style, atlas(), lists);
    if (showEnd) {
      EXPECT_EQ(lists.ui.size(), 3u) << "the last three lines";
      EXPECT_GT(InkBox(lists).min.y, short3.min.y - slack) << "inside the rect";
    } else {
      // Without showEnd the overflow is not cropped by the layout: all ten quads are listed, even
      // those below the rect.
      EXPECT_EQ(lists.ui.size(), 10u) << "every line, running below the rect";
    }
  }
}

TEST_F(TextLayoutTest, CyrillicAndBadBytesStillLayOut) {
  TextStyle style;
  LayoutText("Уборка", {{0, 0}, {600, 100}}, style, atlas(), lists);
  // Each of these letters takes two bytes in UTF-8, so 6 quads from 12 bytes show that characters
  // are decoded, not bytes counted.
  ASSERT_EQ(lists.ui.size(), 6u);
  for (const auto& q : lists.ui) {
    EXPECT_GT(q.size.x, 4.0f);
    // uv holds the low corner in x and y and the high corner in z and w.
    EXPECT_LT(q.uv.x, q.uv.z);
    EXPECT_LT(q.uv.y, q.uv.w);
    EXPECT_EQ(q.kind, DrawLists::QuadKind::Glyph);
  }
  lists.Clear();
  // The literal is split because a hex escape takes every hex digit that follows: "\xffb" would
  // read b as part of the number.
  LayoutText(std::string("a\xff") + "b", {{0, 0}, {600, 100}}, style, atlas(), lists);
  EXPECT_EQ(lists.ui.size(), 3u) << "an invalid byte shows as a replacement character";
}

TEST_F(TextLayoutTest, NewGlyphsMarkTheirAtlasRegionChanged) {
  auto& a = atlas();
  // Forgets changes made before, so the region read below comes from the one glyph baked next.
  a.texture()->ClearChanged();
  const auto& g = a.Get(U'Ж');
  ASSERT_TRUE(g.drawn);
  Texture::Rect r = a.texture()->changed();
  EXPECT_FALSE(r.empty());
  // The changed region is in texels and uv in shares of the texture, so each side is divided by
  // its size. The height is asked of the texture because, unlike the width, it can grow.
  EXPECT_NEAR(float(r.x0) / render::GlyphAtlas::kAtlasSize, g.uv.x, 1e-6f);
  EXPECT_NEAR(float(r.y1) / float(a.texture()->height()), g.uv.w, 1e-6f);
  a.texture()->ClearChanged();
  a.Get(U'Ж');
  EXPECT_TRUE(a.texture()->changed().empty()) << "a glyph is baked once";
}

TEST_F(TextLayoutTest, AFullAtlasGrowsAndItsGlyphsKeepTheirTexels) {
  auto& a = atlas();
  EXPECT_EQ(a.texture()->height(), render::GlyphAtlas::kFirstHeight);
  EXPECT_TRUE(a.texture()->alphaOnly());
  // A copy, not a reference: the values from before the growth are needed after it.
  const render::GlyphAtlas::Glyph first = a.Get(U'Ж');
  // Growth changes uv.w though the glyph stays put: row 100 of a height H is 100 / H before and
  // 100 / 2H after. The texel row is what can be compared, rounded because the product may fall
  // just short of a whole number.
  const int firstTop = int(std::lround(first.uv.w * float(a.texture()->height())));
  const int generation = a.generation();
  // Both loops stop at the first new generation, so the atlas grows once and the height check can
  // expect exactly double.
  for (char32_t c = U'А'; c <= U'я' && a.generation() == generation; ++c) a.Get(c);
  for (char32_t c = U'!'; c <= U'~' && a.generation() == generation; ++c) a.Get(c);
  ASSERT_GT(a.generation(), generation) << "the Cyrillic and ASCII letters fill the first rows";
  EXPECT_EQ(a.texture()->height(), 2 * render::GlyphAtlas::kFirstHeight);
  const render::GlyphAtlas::Glyph& again = a.Get(U'Ж');
  EXPECT_EQ(int(std::lround(again.uv.w * float(a.texture()->height()))), firstTop) << "the same texel rows";
  // The width does not change, so the horizontal share must be equal to the last bit.
  EXPECT_EQ(again.uv.x, first.uv.x);
}

class ImageQuadTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // Set before the widgets are built on it; the image below then covers x 100 to 500 and y 200
    // to 250 in pixels as well as in canvas units.
    engine->screen = {1080, 1920};  // one canvas unit per pixel
    Object& c = engine->CreateObject("Canvas");
    c.AddComponent<Canvas>();
    Object& o = engine->CreateObject("Image", &c);
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.pivot = {0, 0};
    rt.anchoredPosition = {100, 200};
    rt.sizeDelta = {400, 50};
    image = &o.AddComponent<Image>();
  }
  // Rebuilds the lists from the scene as it is now. Nothing is cleared here: tests that build
  // repeatedly still expect one quad, so BuildDrawLists has to start afresh each time.
  DrawLists& Build() {
    BuildDrawLists(*engine, lists);
    return lists;
  }
  Image* image = nullptr;
  DrawLists lists;
};

TEST_F(ImageQuadTest, FillCropsTheRightSideAndItsUv) {
  image->fillMethod = FillMethod::Horizontal;
  struct Case {
    float fill;
    bool listed;
    float width;
  };
  // Fills beyond the range count as its ends: 1.7 gives the full 400 and -1 gives nothing.
  for (Case c : {Case{0.5f, true, 200}, Case{1.0f, true, 400}, Case{1.7f, true, 400}, Case{0.0f, false, 0},
                 Case{-1.0f, false, 0}}) {
    image->fillAmount = c.fill;
    Build();
    // A fill of zero must list no quad at all, rather than one of zero width.
    ASSERT_EQ(lists.ui.size(), c.listed ? 1u : 0u) << c.fill;
    if (!c.listed) continue;
    const auto& q = lists.ui[0];
    // At half fill the quad is 200 wide with its centre at 200, so its left edge is still 100.
    EXPECT_FLOAT_EQ(q.center.x - q.size.x / 2, 100) << "the left edge stays";
    EXPECT_FLOAT_EQ(q.size.x, c.width) << c.fill;
    EXPECT_FLOAT_EQ(q.uv.z, c.width / 400) << c.fill;
    EXPECT_FLOAT_EQ(q.fullSize.x, 400) << "shapes are drawn over the uncropped rect";
  }
}

TEST_F(ImageQuadTest, ShapesAndTextures) {
  image->shape = "rounded";
  Build();
  ASSERT_EQ(lists.ui.size(), 1u);
  EXPECT_EQ(lists.ui[0].shape, DrawLists::QuadShape::Rounded);
  // The corner radius is a share of the rect's height, 50, which is also its shorter side.
  EXPECT_FLOAT_EQ(lists.ui[0].radius, 50 * render::kRoundedRadiusShare);
  EXPECT_FALSE(lists.ui[0].texture);

  image->shape = "hand";
  Build();
  ASSERT_EQ(lists.ui.size(), 1u);
  ASSERT_TRUE(lists.ui[0].texture) << "the hand is a generated picture";
  const Texture* hand = lists.ui[0].texture.get();
  // Texel rows count upwards, so 4 less is below the tip; element 3 is the alpha.
  EXPECT_GT(hand->texel(int(render::kHandTip.x * 255), int(render::kHandTip.y * 255) - 4)[3], 200)
      << "opaque just below the fingertip";
  EXPECT_EQ(hand->texel(2, 253)[3], 0) << "transparent in the corner";

  auto own = std::make_shared<Texture>(2, 2);
  image->texture = own;
  Build();
  EXPECT_EQ(lists.ui[0].texture.get(), own.get()) << "a texture wins over the shape";

  // The texture has to go first, or it would still win and the unknown shape would not be tried.
  image->texture.reset();
  image->shape = "star";
  Build();
  // The second build shows that the warning is logged once, not on each frame.
  Build();
  EXPECT_EQ(lists.ui[0].shape, DrawLists::QuadShape::Rect);
  EXPECT_EQ(LogCount("unknown image shape \"star\": drawn as a rectangle"), 1);
}

TEST_F(ImageQuadTest, InvisibleImagesAreLeftOut) {
  image->color.w = 0;
  Build();
  EXPECT_TRUE(lists.ui.empty());
  image->color.w = 1;
  // A group on the image's own object counts too: 1 × 0.25 is the alpha of the quad.
  image->object().AddComponent<CanvasGroup>().alpha = 0.25f;
  Build();
  ASSERT_EQ(lists.ui.size(), 1u);
  EXPECT_FLOAT_EQ(lists.ui[0].color.w, 0.25f);
}

}  // namespace
}  // namespace zem::test
