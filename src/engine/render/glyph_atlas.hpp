#pragma once
// Signed-distance glyphs of one font, baked on first use into a single RGBA texture
// (white, the distance in alpha; marked alpha-only, so the GPU keeps one channel). One bake
// size serves every text size: the shader turns the distance into coverage at any scale, and
// a lower edge makes bold. The texture starts kAtlasSize wide and kFirstHeight high and
// doubles its height when a glyph does not fit, up to kAtlasSize.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/graphics.hpp"

namespace zem {
class Font;
}

namespace zem::render {

class GlyphAtlas {
 public:
  static constexpr float kBakeSize = 48.0f;  // pixel height the glyphs are baked at
  static constexpr int kPadding = 5;         // distance field margin around a glyph, texels
  static constexpr int kOnEdge = 180;        // alpha on the outline
  static constexpr int kAtlasSize = 1024;
  static constexpr int kFirstHeight = 128;
  // Alpha thresholds of the outline for regular and bold text (0..1).
  static constexpr float kEdge = kOnEdge / 255.0f;
  static constexpr float kBoldEdge = (kOnEdge - 36) / 255.0f;

  struct Glyph {
    int index = 0;       // glyph index in the font
    float advance = 0;   // bake pixels
    bool drawn = false;  // has a bitmap (spaces and a full atlas have none)
    Vec2 offset{0, 0};   // lower-left of the bitmap from the pen on the baseline, bake pixels, y up
    Vec2 size{0, 0};     // bitmap size, bake pixels
    Vec4 uv{0, 0, 0, 0};
  };

  // A glyph's distance field as baked from the font, before it has a place in the texture.
  struct Baked {
    int index = 0;    // glyph index in the font
    int advance = 0;  // font units
    int width = 0, height = 0, xoff = 0, yoff = 0;
    std::vector<std::uint8_t> sdf;  // rows top-down; empty: no outline (a space)
  };
  // Bakes one glyph of a loaded font. Reads the font only: any thread may bake.
  static Baked Bake(const Font& font, char32_t codePoint);

  // A font that is not ok() gives an atlas whose glyphs are all blank with estimated advances.
  explicit GlyphAtlas(const Font& font);

  // Glyphs baked beforehand (of this atlas's font): each is placed when it is first asked
  // for, as a glyph baked then would be, so the texture grows in the same order.
  void Offer(std::unordered_map<char32_t, Baked> baked);

  const Glyph& Get(char32_t codePoint);
  float Kerning(int leftIndex, int rightIndex) const;  // bake pixels
  float ascent() const { return ascent_; }             // bake pixels above the baseline
  float descent() const { return descent_; }           // bake pixels below (negative)
  float lineHeight() const { return ascent_ - descent_ + lineGap_; }
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  // Grows whenever the texture does: the texture coordinates of glyphs handed out before
  // then are stale (Get gives the new ones).
  int generation() const { return generation_; }

 private:
  const Font& font_;
  const void* info_;  // stbtt_fontinfo, or nullptr
  float scale_ = 1;
  float ascent_ = kBakeSize * 0.8f, descent_ = -kBakeSize * 0.2f, lineGap_ = 0;
  std::shared_ptr<Texture> texture_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::unordered_map<char32_t, Baked> baked_;
  int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
  int generation_ = 0;
  bool fullReported_ = false;
};

}  // namespace zem::render
