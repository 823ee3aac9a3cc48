#pragma once
// What the draw lists need besides the scene, kept per engine: texture files named by scene
// data (loaded once; a failure is logged once and remembered), the glyph atlas of the
// default font and the built-in pictures. A renderer that opens calls Prepare: the pointing
// hand and the glyphs of printable ASCII are then made on a thread of their own while the
// window and the GL driver start (once a process), and the first frames that show them find
// them made.
#include <future>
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
  ~RenderAssets() override;
  int Order() const override { return SystemOrder::kRenderAssets; }
  // Starts making the built-in pictures and the common glyphs beside the caller (once;
  // nothing if they were made already). Call on the engine's thread.
  void Prepare();
  // The same before any engine exists (inside one: its Prepare): they are made once a
  // process, and every engine's Prepare then takes copies of them.
  static void PrepareEarly();
  // The texture of an image file, or nullptr when it cannot be read.
  std::shared_ptr<Texture> File(const std::string& path);
  GlyphAtlas& glyphs();
  // The pointing hand: 256 × 256, transparent around it, the tip of the index finger at
  // kHandTip (share of the width, share of the height from the bottom).
  const std::shared_ptr<Texture>& hand();
  // True the first time a key is asked about: for warnings that would repeat every frame.
  bool FirstTime(const std::string& key) { return warned_.insert(key).second; }

 private:
  struct Prepared {
    std::string fontPath;  // the file of the glyphs' font
    std::unordered_map<char32_t, GlyphAtlas::Baked> glyphs;
    std::shared_ptr<Texture> hand;
  };
  void TakePrepared();
  static std::shared_future<Prepared> MadeOnce();

  std::shared_future<Prepared> prepared_;
  bool preparedTaken_ = false;
  std::unordered_set<std::string> warned_;
  std::unordered_map<std::string, std::shared_ptr<Texture>> files_;
  std::unique_ptr<GlyphAtlas> glyphs_;
  std::shared_ptr<Texture> hand_;
};

inline constexpr Vec2 kHandTip{0.40f, 0.97f};
inline constexpr int kHandSize = 256;

// Draws the pointing hand into a new texture of the given size.
std::shared_ptr<Texture> MakeHandPicture(int size);

}  // namespace zem::render
