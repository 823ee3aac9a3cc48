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
    : info_(font.ok() ? font.info() : nullptr), texture_(std::make_shared<Texture>(kAtlasSize, kFirstHeight, kClear)) {
  texture_->SetAlphaOnly(true);
  if (info_ == nullptr) return;
  scale_ = stbtt_ScaleForPixelHeight(Info(info_), kBakeSize);
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(Info(info_), &asc, &desc, &gap);
  ascent_ = float(asc) * scale_;
  descent_ = float(desc) * scale_;
  lineGap_ = float(gap) * scale_;
}

float GlyphAtlas::Kerning(int leftIndex, int rightIndex) const {
  if (info_ == nullptr || leftIndex == 0 || rightIndex == 0) return 0;
  return float(stbtt_GetGlyphKernAdvance(Info(info_), leftIndex, rightIndex)) * scale_;
}

const GlyphAtlas::Glyph& GlyphAtlas::Get(char32_t codePoint) {
  auto found = glyphs_.find(codePoint);
  if (found != glyphs_.end()) return found->second;
  Glyph& g = glyphs_[codePoint];
  if (info_ == nullptr) {
    g.advance = kBakeSize * 0.55f;  // the same estimate Font::Measure makes
    return g;
  }
  const stbtt_fontinfo* info = Info(info_);
  g.index = stbtt_FindGlyphIndex(info, int(codePoint));
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(info, g.index, &advance, &bearing);
  g.advance = float(advance) * scale_;

  int w = 0, h = 0, xoff = 0, yoff = 0;
  unsigned char* sdf =
      stbtt_GetGlyphSDF(info, scale_, g.index, kPadding, kOnEdge, float(kOnEdge) / kPadding, &w, &h, &xoff, &yoff);
  if (sdf == nullptr) return g;  // no outline (a space)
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
      other.uv.y *= k;
      other.uv.w *= k;
    }
    ++generation_;
  }
  if (shelfY_ + h + 1 > texture_->height() || w + 2 > kAtlasSize) {
    if (!fullReported_) Log::Warning("glyph atlas is full: later new characters are not drawn");
    fullReported_ = true;
    stbtt_FreeSDF(sdf, nullptr);
    return g;
  }
  int x0 = shelfX_, y0 = shelfY_;
  // stb rows run top-down; texture row 0 is the bottom.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) texture_->texel(x0 + c, y0 + h - 1 - r)[3] = sdf[r * w + c];
  stbtt_FreeSDF(sdf, nullptr);
  texture_->MarkChanged(x0, y0, x0 + w, y0 + h);
  shelfX_ += w + 1;
  shelfHeight_ = std::max(shelfHeight_, h);

  g.drawn = true;
  g.size = {float(w), float(h)};
  g.offset = {float(xoff), -float(yoff + h)};
  const float ku = 1.0f / float(kAtlasSize), kv = 1.0f / float(texture_->height());
  g.uv = {float(x0) * ku, float(y0) * kv, float(x0 + w) * ku, float(y0 + h) * kv};
  return g;
}

}  // namespace zem::render
