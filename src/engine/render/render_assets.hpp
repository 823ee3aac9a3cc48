#pragma once
// What the draw lists need besides the scene, kept per engine: texture files named by scene
// data (loaded once; a failure is logged once and remembered), the glyph atlas of the
// default font and the built-in pictures.
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/render/glyph_atlas.hpp"

namespace zem::render {

class RenderAssets : public EngineSystem {
 public:
  // The texture of an image file, or nullptr when it cannot be read.
  std::shared_ptr<Texture> File(const std::string& path);
  GlyphAtlas& glyphs();
  // The pointing hand: 256 × 256, transparent around it, the tip of the index finger at
  // kHandTip (share of the width, share of the height from the bottom).
  const std::shared_ptr<Texture>& hand();
  // True the first time a key is asked about: for warnings that would repeat every frame.
  bool FirstTime(const std::string& key) { return warned_.insert(key).second; }

 private:
  std::unordered_set<std::string> warned_;
  std::unordered_map<std::string, std::shared_ptr<Texture>> files_;
  std::unique_ptr<GlyphAtlas> glyphs_;
  std::shared_ptr<Texture> hand_;
};

inline constexpr Vec2 kHandTip{0.40f, 0.97f};

// Draws the pointing hand into a new texture of the given size.
std::shared_ptr<Texture> MakeHandPicture(int size);

}  // namespace zem::render
