/*
 * Turns a font's characters into signed distance fields and packs them into one growing texture.
 * Get leads: it returns the remembered glyph, or takes a field handed in through Offer, or bakes
 * one on the spot, then places it on the current shelf, a row filled from left to right. Placement
 * changes the shelf, the texture and the glyph table without locking, while Bake works from its
 * arguments alone.
 */
#include "engine/render/glyph_atlas.hpp"

#include <stb_truetype.h>

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/ui/ui.hpp"

namespace zem::render {

namespace {

const stbtt_fontinfo* Info(const void* p) { return static_cast<const stbtt_fontinfo*>(p); }

constexpr std::uint32_t kClear = 0xffffff00u;  // white, no coverage

}  // namespace

GlyphAtlas::GlyphAtlas(const Font& font)
    : font_(font),
      info_(font.ok() ? font.info() : nullptr),
      texture_(std::make_shared<Texture>(kAtlasSize, kFirstHeight, kClear)) {
  texture_->SetAlphaOnly(true);
  // Without a font the ascent, descent and line gap keep their defaults of 38.4, -9.6 and 0 bake
  // pixels.
  if (info_ == nullptr) return;
  scale_ = stbtt_ScaleForPixelHeight(Info(info_), kBakeSize);
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(Info(info_), &asc, &desc, &gap);
  ascent_ = float(asc) * scale_;
  descent_ = float(desc) * scale_;
  lineGap_ = float(gap) * scale_;
}

GlyphAtlas::Baked GlyphAtlas::Bake(const Font& font, char32_t codePoint) {
  Baked b;
  if (!font.ok()) return b;
  const stbtt_fontinfo* info = Info(font.info());
  const float scale = stbtt_ScaleForPixelHeight(info, kBakeSize);
  b.index = stbtt_FindGlyphIndex(info, int(codePoint));
  int bearing = 0;
  stbtt_GetGlyphHMetrics(info, b.index, &b.advance, &bearing);
  // The field is 180 on the outline and changes by 180 / 5 = 36 per texel, so it fades to 0 at the
  // padding's outer border.
  unsigned char* sdf = stbtt_GetGlyphSDF(info, scale, b.index, kPadding, kOnEdge, float(kOnEdge) / kPadding, &b.width,
                                         &b.height, &b.xoff, &b.yoff);
  if (sdf == nullptr) return b;  // no outline (a space)
  b.sdf.assign(sdf, sdf + std::size_t(b.width) * std::size_t(b.height));
  stbtt_FreeSDF(sdf, nullptr);
  return b;
}

void GlyphAtlas::Offer(std::unordered_map<char32_t, Baked> baked) {
  for (auto& [cp, b] : baked)
    if (!glyphs_.count(cp)) baked_.insert_or_assign(cp, std::move(b));
}

float GlyphAtlas::Kerning(int leftIndex, int rightIndex) const {
  if (info_ == nullptr || leftIndex == 0 || rightIndex == 0) return 0;
  return float(stbtt_GetGlyphKernAdvance(Info(info_), leftIndex, rightIndex)) * scale_;
}

const GlyphAtlas::Glyph& GlyphAtlas::Get(char32_t codePoint) {
  auto found = glyphs_.find(codePoint);
  if (found != glyphs_.end()) return found->second;
  // The entry is made before anything can fail, so a blank result is remembered too. The reference
  // stays valid because unordered_map never moves its elements.
  Glyph& g = glyphs_[codePoint];
  if (info_ == nullptr) {
    g.advance = kBakeSize * 0.55f;  // the same estimate Font::Measure makes
    return g;
  }
  Baked b;
  if (auto ready = baked_.find(codePoint); ready != baked_.end()) {
    b = std::move(ready->second);
    baked_.erase(ready);
  } else {
    b = Bake(font_, codePoint);
  }
  g.index = b.index;
  g.advance = float(b.advance) * scale_;
  if (b.sdf.empty()) return g;  // no outline (a space)
  const int w = b.width, h = b.height, xoff = b.xoff, yoff = b.yoff;
  if (shelfX_ + w + 1 > kAtlasSize) {
    shelfX_ = 1;
    shelfY_ += shelfHeight_ + 1;
    shelfHeight_ = 0;
  }
  while (shelfY_ + h + 1 > texture_->height() && texture_->height() < kAtlasSize) {
    // Taller: the glyphs keep their texels, their v coordinates shrink.
    const float k = float(texture_->height()) / float(texture_->height() * 2);
    texture_->GrowHeight(texture_->height() * 2, kClear);
    for (auto& [cp, other] : glyphs_) {
      // Row 64 of 128 is v 0.5; at height 256 the same row is 0.25.
      other.uv.y *= k;
      other.uv.w *= k;
    }
    ++generation_;
  }
  // True at full height, or for a glyph wider than a row. The advance is already set, so text
  // keeps its spacing.
  if (shelfY_ + h + 1 > texture_->height() || w + 2 > kAtlasSize) {
    if (!fullReported_) Log::Warning("glyph atlas is full: later new characters are not drawn");
    fullReported_ = true;
    return g;
  }
  int x0 = shelfX_, y0 = shelfY_;
  // stb rows run top-down; texture row 0 is the bottom.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) texture_->texel(x0 + c, y0 + h - 1 - r)[3] = b.sdf[std::size_t(r * w + c)];
  texture_->MarkChanged(x0, y0, x0 + w, y0 + h);
  shelfX_ += w + 1;
  shelfHeight_ = std::max(shelfHeight_, h);

  g.drawn = true;
  g.size = {float(w), float(h)};
  // yoff counts downwards from the baseline: yoff -30 with h 35 puts the lower edge at -5, under
  // the baseline.
  g.offset = {float(xoff), -float(yoff + h)};
  const float ku = 1.0f / float(kAtlasSize), kv = 1.0f / float(texture_->height());
  g.uv = {float(x0) * ku, float(y0) * kv, float(x0 + w) * ku, float(y0 + h) * kv};
  return g;
}

}  // namespace zem::render
