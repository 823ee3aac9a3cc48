/*
 * Draws small UI scenes with the renderer and checks the colours of single pixels or the amount of
 * ink in a rect. The fixture puts one Canvas in the scene, and tests hang widgets on it at rects
 * given in screen pixels. A test then sets the widgets' fields, calls Draw and probes the picture
 * with At or CountInk. The order matters: a probe sees the picture of the last Draw, so a changed
 * field needs a new Draw before it is checked.
 */
#include <gtest/gtest.h>

#include "engine/ui/ui.hpp"
#include "render_fixture.hpp"

namespace zem::test {
namespace {

const Rgb kBackground{0, 0, 0};

// A canvas over a black screen (no camera: only the UI is drawn). One canvas unit per
// pixel × 2 at the default 960-pixel height.
class UiDrawTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Without a renderer there is nothing to draw on, so the canvas is not made and canvasObject
    // stays null.
    if (!renderer) return;
    canvasObject = &engine->CreateObject("Canvas");
    canvasObject->AddComponent<Canvas>();
  }

  // A widget whose rect is given in screen pixels (bottom-left origin).
  template <class T>
  T& Widget(const std::string& name, Vec2 minPixel, Vec2 sizePixels, Object* parent = nullptr) {
    Object& o = engine->CreateObject(name, parent ? parent : canvasObject);
    auto& rt = o.AddComponent<RectTransform>();
    // With both anchors and the pivot at zero, anchoredPosition is the offset from the parent's
    // bottom-left corner to the widget's own. For a nested widget minPixel is therefore relative
    // to the parent, not to the screen.
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.pivot = {0, 0};
    // Rects are set in canvas units, so pixels are scaled first: at 2 units per pixel, {40, 400}
    // becomes {80, 800}.
    const float k = Canvas::UnitsPerPixel(*engine);
    rt.anchoredPosition = minPixel * k;
    rt.sizeDelta = sizePixels * k;
    return o.AddComponent<T>();
  }

  // Non-background pixels inside a pixel rect, and outside it by more than a margin.
  void CountInk(Vec2 min, Vec2 max, int& inside, int& outside, int margin) {
    inside = outside = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Pixels within 10 of black count as background, so very faint edge pixels are not ink.
        if (At(x, y).Near(kBackground, 10)) continue;
        bool in = x >= min.x && x < max.x && y >= min.y && y < max.y;
        // Ink in the band between the rect and the margin is counted on neither side. For x from
        // 60 to 480 and a margin of 2, columns 58, 59, 480 and 481 are ignored.
        bool near = x >= min.x - margin && x < max.x + margin && y >= min.y - margin && y < max.y + margin;
        if (in)
          ++inside;
        else if (!near)
          ++outside;
      }
  }

  Object* canvasObject = nullptr;
};

TEST_F(UiDrawTest, HorizontalFillShowsTheLeftShareOfTheRect) {
  Image& bar = Widget<Image>("Bar", {40, 400}, {400, 60});
  bar.color = {0.2f, 0.5f, 1.0f, 1};
  bar.fillMethod = FillMethod::Horizontal;
  // These shares are exact in binary, so the comparison with 0.5f and the int conversion below
  // lose nothing.
  for (float fill : {0.5f, 0.25f, 1.0f, 0.0f}) {
    bar.fillAmount = fill;
    Draw();
    if (fill == 0.5f) Shot("image_fill_half");
    const int edge = 40 + int(400 * fill);
    // The middle probes stay 2 pixels off the edge, away from blending. A fill of 0.25 puts the
    // edge at 140 and probes 138 and 142; a fill of 0 puts it at 40, so all four probes expect
    // background.
    for (int x : {41, edge - 2, edge + 2, 438}) {
      bool filled = x >= 40 && x < edge;
      Rgb p = At(x, 430);
      if (filled)
        EXPECT_TRUE(p.Near(Rgb::Of(bar.color), 2)) << "fill " << fill << " x " << x << " " << p;
      else
        EXPECT_TRUE(p.Near(kBackground, 2)) << "fill " << fill << " x " << x << " " << p;
    }
  }
}

TEST_F(UiDrawTest, ImageAlphaFollowsCanvasGroups) {
  Image& img = Widget<Image>("Panel", {100, 100}, {200, 200});
  img.color = {1, 1, 1, 0.5f};
  canvasObject->AddComponent<CanvasGroup>().alpha = 0.5f;
  Draw();
  // The two alphas multiply: 0.5 × 0.5 = 0.25, and white at a quarter over black is 255 × 0.25,
  // about 64.
  EXPECT_TRUE(At(200, 200).Near({64, 64, 64}, 2)) << At(200, 200);
}

TEST_F(UiDrawTest, TextDrawsInkInsideItsRect) {
  struct Case {
    const char* text;
    TextAlign align;
    TextVAlign valign;
    bool bold;
  };
  const Case cases[] = {
      {"LEVEL 12", TextAlign::Center, TextVAlign::Middle, false},
      {"Уровень пройден!", TextAlign::Left, TextVAlign::Top, true},
      {"100 %", TextAlign::Right, TextVAlign::Bottom, false},
  };
  const Vec2 min{60, 300}, size{420, 160};
  // One Text serves all the cases, so each pass also shows that changed fields reach the next
  // picture.
  Text& text = Widget<Text>("Label", min, size);
  text.fontSize = 90;  // canvas units: 45 pixels high here
  for (const Case& c : cases) {
    text.text = c.text;
    text.align = c.align;
    text.valign = c.valign;
    text.bold = c.bold;
    Draw();
    int inside = 0, outside = 0;
    // Bold thickens outlines by about a pixel: a glyph with no side bearing may touch past.
    CountInk(min, min + size, inside, outside, 2);
    EXPECT_GT(inside, 400) << c.text;
    EXPECT_EQ(outside, 0) << c.text;
  }
}

// Not a check of pixels: a screen of every widget kind, for people to look at.
TEST_F(UiDrawTest, WidgetGallery) {
  engine->CreateObject("Camera").AddComponent<Camera>().clearColor = {0.93f, 0.9f, 0.85f, 1};
  Image& panel = Widget<Image>("Panel", {40, 520}, {460, 360});
  panel.shape = "rounded";
  panel.color = {1, 1, 1, 0.95f};
  Text& title = Widget<Text>("Title", {60, 760}, {420, 100});
  title.text = "LEVEL COMPLETE";
  title.fontSize = 80;
  title.bold = true;
  title.color = {0.2f, 0.22f, 0.3f, 1};
  Text& caption = Widget<Text>("Caption", {60, 640}, {420, 100});
  caption.text = "Комната чистая — молодец! 100 %";
  caption.fontSize = 48;
  caption.color = {0.35f, 0.37f, 0.45f, 1};
  Image& button = Widget<Image>("Button", {150, 550}, {240, 80});
  button.shape = "rounded";
  button.color = {0.3f, 0.75f, 0.35f, 1};
  // The button is the parent, so {0, 0} is the button's corner and the label covers it exactly.
  Text& label = Widget<Text>("Label", {0, 0}, {240, 80}, &button.object());
  label.text = "NEXT";
  label.fontSize = 56;
  label.bold = true;
  Image& track = Widget<Image>("Track", {60, 420}, {420, 40});
  track.shape = "rounded";
  track.color = {0.8f, 0.8f, 0.82f, 1};
  // The same rect as the track: the bar must be drawn over it, which the pixel checks at the end
  // rely on.
  Image& fill = Widget<Image>("Fill", {60, 420}, {420, 40});
  fill.shape = "rounded";
  fill.color = {1.0f, 0.6f, 0.2f, 1};
  fill.fillMethod = FillMethod::Horizontal;
  fill.fillAmount = 0.62f;
  Image& dot = Widget<Image>("Dot", {60, 250}, {120, 120});
  dot.shape = "circle";
  dot.color = {0.9f, 0.3f, 0.4f, 1};
  Image& hand = Widget<Image>("Hand", {260, 120}, {220, 220});
  hand.shape = "hand";
  Draw();
  Shot("ui_gallery");
  // The fill ends at 60 + 420 × 0.62, about x = 320, so 120 lies on the bar and 460 on the bare
  // track. Row 440 is the middle of both, clear of the rounded corners.
  EXPECT_TRUE(At(120, 440).Near(Rgb::Of(fill.color), 2)) << At(120, 440);
  EXPECT_TRUE(At(460, 440).Near(Rgb::Of(track.color), 2)) << At(460, 440);
}

}  // namespace
}  // namespace zem::test
