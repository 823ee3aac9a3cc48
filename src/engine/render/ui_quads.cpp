/*
 * Turns UI widgets into quads appended to lists.ui, in screen pixels with y pointing up. An image
 * gives at most one quad, whose texture, shape and fill are settled before it is pushed. A text
 * widget is first reduced to a TextStyle in pixels, then LayoutText breaks it into lines, places
 * the baselines and pushes a quad for each drawn glyph. Widgets with no rect or no visible alpha
 * add nothing.
 */
#include "engine/render/ui_quads.hpp"

#include <algorithm>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"

namespace zem::render {

void AppendImageQuads(const Image& image, RenderAssets& assets, DrawLists& lists) {
  const RectTransform* rt = image.rect();
  if (rt == nullptr) return;
  Rect2 r = rt->ScreenRect();
  Vec2 size = r.size();
  // Written as a negated test so that a NaN size is rejected along with zero and negative ones;
  // the alpha test below works the same way.
  if (!(size.x > 0 && size.y > 0)) return;
  Color color = image.color;
  color.w = image.EffectiveAlpha();
  if (!(color.w > 0)) return;

  DrawLists::Quad q{};
  q.kind = DrawLists::QuadKind::Image;
  q.color = color;
  q.uv = {0, 0, 1, 1};
  q.fullSize = size;
  std::shared_ptr<Texture> texture = image.texture;
  // A texture set on the widget wins over its path, and a shape counts only when neither gave a
  // texture.
  if (!texture && !image.texturePath.empty()) texture = assets.File(image.texturePath);
  if (!texture && !image.shape.empty()) {
    if (image.shape == "rounded") {
      q.shape = DrawLists::QuadShape::Rounded;
      // On a 1080-pixel-high screen the cap is 32.4: a 400x100 panel gets radius 25, a 400x300 one
      // would get 75 and is held to 32.4.
      const float cap = float(image.engine().screen.height) * kRoundedRadiusMax;
      q.radius = std::min(std::min(size.x, size.y) * kRoundedRadiusShare, cap);
    } else if (image.shape == "circle") {
      q.shape = DrawLists::QuadShape::Ellipse;
    } else if (image.shape == "hand") {
      texture = assets.hand();
    } else if (assets.FirstTime("shape:" + image.shape)) {
      // Warned once per shape name; the quad keeps its default shape and has no texture.
      Log::Warning("unknown image shape \"" + image.shape + "\": drawn as a rectangle", &image.object());
    }
  }
  q.texture = lists.UseTexture(texture);
  q.textureVersion = texture ? texture->version() : 0;

  // The rect and the uv shrink together, so the image is cut off at the right rather than
  // squeezed: at fill 0.25 a 200-pixel image is 50 wide with uv.z 0.25. q.fullSize keeps the uncut
  // size.
  if (image.fillMethod == FillMethod::Horizontal) {
    float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
    if (!(fill > 0)) return;
    r.max.x = r.min.x + size.x * fill;
    q.uv.z = q.uv.x + (q.uv.z - q.uv.x) * fill;
  }
  q.center = Vec3(r.center(), 0);
  q.size = r.size();
  lists.ui.push_back(q);
}

void AppendTextQuads(const Text& text, RenderAssets& assets, DrawLists& lists) {
  if (text.text.empty()) return;
  const RectTransform* rt = text.rect();
  if (rt == nullptr) return;
  TextStyle style;
  style.color = text.color;
  style.color.w = text.EffectiveAlpha();
  if (!(style.color.w > 0)) return;
  const Screen& screen = text.engine().screen;
  // Font sizes are in canvas units, with kCanvasHeight units spanning the screen height; a screen
  // without height falls back to one pixel per unit.
  float pixelsPerUnit = screen.height > 0 ? float(screen.height) / kCanvasHeight : 1.0f;
  style.pixelSize = text.fontSize * pixelsPerUnit * std::abs(text.transform().lossyScale().y);
  if (!(style.pixelSize > 0.5f)) return;
  style.align = text.align;
  style.valign = text.valign;
  style.bold = text.bold;
  style.showEnd = text.showEnd;
  LayoutText(text.text, rt->ScreenRect(), style, assets.glyphs(), lists);
}

namespace {

// One laid-out line. The space or newline that ended it lies in neither this range nor the next
// one.
struct Line {
  std::size_t begin, end;  // code points [begin, end)
  float width;             // bake pixels
};

}  // namespace

void LayoutText(const std::string& utf8, const Rect2& rect, const TextStyle& style, GlyphAtlas& atlas,
                DrawLists& lists) {
  const std::vector<char32_t> cps = DecodeUtf8(utf8);
  const float k = style.pixelSize / GlyphAtlas::kBakeSize;
  // Lines are measured at the atlas's bake size, so the rect is scaled to it once: with k = 0.5, a
  // 300-pixel rect holds 600 bake pixels.
  const float maxWidth = rect.size().x / k;  // bake pixels

  // Break into lines.
  std::vector<Line> lines;
  std::size_t begin = 0;
  float width = 0;
  int prevIndex = 0;
  // The value -1 means that the current line has no space to break at yet.
  std::size_t lastSpace = std::size_t(-1);
  float widthAtSpace = 0;
  // Runs one step past the last code point so that the final line is closed by the same branch as
  // a newline; "a\n" therefore gives two lines, the second empty.
  for (std::size_t i = 0; i <= cps.size(); ++i) {
    if (i == cps.size() || cps[i] == U'\n') {
      lines.push_back({begin, i, width});
      begin = i + 1;
      width = 0;
      prevIndex = 0;
      lastSpace = std::size_t(-1);
      continue;
    }
    const GlyphAtlas::Glyph& g = atlas.Get(cps[i]);
    float next = width + atlas.Kerning(prevIndex, g.index) + g.advance;
    // A space never starts a break itself, so it may hang over the edge. The width stored is the
    // one before it, which leaves it out of alignment when the line breaks here.
    if (cps[i] == U' ') {
      lastSpace = i;
      widthAtSpace = width;
    } else if (next > maxWidth && (lastSpace == std::size_t(-1) || lastSpace <= begin) && i > begin) {
      // A word wider than the line: it breaks before this glyph.
      lines.push_back({begin, i, width});
      begin = i;
      lastSpace = std::size_t(-1);
      width = g.advance;
      prevIndex = g.index;
      continue;
    } else if (next > maxWidth && lastSpace != std::size_t(-1) && lastSpace > begin) {
      // With "ab cd" overflowing at "d" (i = 4), the line pushed is [0, 2), and the new one begins
      // at 3 and already holds "cd".
      lines.push_back({begin, lastSpace, widthAtSpace});
      begin = lastSpace + 1;
      lastSpace = std::size_t(-1);
      // Measure again from the start of the new line up to and including this glyph.
      width = 0;
      prevIndex = 0;
      for (std::size_t j = begin; j <= i; ++j) {
        const GlyphAtlas::Glyph& h = atlas.Get(cps[j]);
        width += atlas.Kerning(prevIndex, h.index) + h.advance;
        prevIndex = h.index;
      }
      continue;
    }
    width = next;
    prevIndex = g.index;
  }

  const float lineHeight = atlas.lineHeight() * k;
  const float ascent = atlas.ascent() * k, descent = atlas.descent() * k;
  if (style.showEnd && lines.size() > 1) {
    // Only the last lines that fit the rect's height: the text scrolls up as it grows.
    const std::size_t fit =
        std::size_t(std::max(1.0f, std::floor((rect.size().y - (ascent - descent)) / lineHeight) + 1));
    if (lines.size() > fit) lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(fit));
  }
  const float block = ascent - descent + float(lines.size() - 1) * lineHeight;
  float baseline = 0;
  // Finds the baseline of the first line; the later ones step down from it.
  switch (style.valign) {
    case TextVAlign::Top:
      baseline = rect.max.y - ascent;
      break;
    case TextVAlign::Middle:
      baseline = rect.center().y + block * 0.5f - ascent;
      break;
    case TextVAlign::Bottom:
      baseline = rect.min.y + block - ascent;
      break;
  }

  for (const Line& line : lines) {
    float w = line.width * k;
    float x = rect.min.x;
    if (style.align == TextAlign::Center)
      x = rect.center().x - w * 0.5f;
    else if (style.align == TextAlign::Right)
      x = rect.max.x - w;
    // Kerning restarts on each line, as it did while measuring, so the drawn width matches
    // line.width.
    int prev = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const GlyphAtlas::Glyph& g = atlas.Get(cps[i]);
      x += atlas.Kerning(prev, g.index) * k;
      prev = g.index;
      if (g.drawn) {
        DrawLists::Quad q{};
        q.kind = DrawLists::QuadKind::Glyph;
        q.size = g.size * k;
        // The glyph's offset leads from the pen on the baseline to the quad's lower corner; half
        // the size then gives the centre.
        q.center = Vec3(Vec2(x, baseline) + g.offset * k + q.size * 0.5f, 0);
        q.color = style.color;
        q.texture = lists.UseTexture(atlas.texture());
        q.textureVersion = atlas.texture()->version();
        q.uv = g.uv;
        q.fullSize = q.size;
        q.bold = style.bold;
        lists.ui.push_back(q);
      }
      // The pen moves for undrawn glyphs too, which is what leaves the gaps.
      x += g.advance * k;
    }
    baseline -= lineHeight;
  }
}

}  // namespace zem::render
