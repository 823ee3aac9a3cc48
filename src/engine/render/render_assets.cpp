#include "engine/render/render_assets.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/core/engine_static.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/ui.hpp"

namespace zem::render {

std::shared_ptr<Texture> RenderAssets::File(const std::string& path) {
  auto found = files_.find(path);
  if (found != files_.end()) return found->second;
  auto texture = std::make_shared<Texture>();
  std::string error;
  if (!texture->LoadFile(path, &error)) {
    Log::Error("texture not loaded, drawing untextured: " + error);
    texture.reset();
  }
  files_.emplace(path, texture);
  return texture;
}

RenderAssets::~RenderAssets() {
  if (prepared_.valid()) prepared_.wait();  // it reads the default font, which outlives the systems
}

std::shared_future<RenderAssets::Prepared> RenderAssets::MadeOnce() {
  static std::mutex mutex;
  static std::shared_future<Prepared> made;
  std::lock_guard lock(mutex);
  if (!made.valid()) {
    // An engine's default font (Prepare: the engine's assets wait for this in ~RenderAssets),
    // or, outside any engine, the default font's file read for the making alone (the engines
    // read their own: one copy fewer to keep). What is made holds no font.
    std::unique_ptr<Font> own = StaticEngine() ? nullptr : Font::Open(Font::DefaultPath());
    const Font* engineFont = own ? nullptr : &Font::Default();
    made = std::async(std::launch::async, [own = std::move(own), engineFont]() mutable {
             const Font& font = own ? *own : *engineFont;
             Prepared p;
             p.fontPath = font.path();
             p.hand = MakeHandPicture(kHandSize);
             if (font.ok())
               for (char32_t cp = U'!'; cp <= U'~'; ++cp) p.glyphs.emplace(cp, GlyphAtlas::Bake(font, cp));
             own.reset();
             return p;
           }).share();
  }
  return made;
}

void RenderAssets::PrepareEarly() {
  // Inside an engine its font is read: that engine's assets then wait for the making when they go.
  if (Engine* engine = StaticEngine()) return engine->System<RenderAssets>().Prepare();
  MadeOnce();
}

void RenderAssets::Prepare() {
  // An atlas made before (text measured at start-up) still takes the glyphs it has not placed.
  if (prepared_.valid() || preparedTaken_) return;
  prepared_ = MadeOnce();
}

void RenderAssets::TakePrepared() {
  if (!prepared_.valid()) return;
  const Prepared& p = prepared_.get();
  // Copies: each engine's renderer marks its textures as uploaded.
  if (!hand_ && p.hand) hand_ = std::make_shared<Texture>(*p.hand);
  if (!glyphs_) glyphs_ = std::make_unique<GlyphAtlas>(Font::Default());
  if (p.fontPath == Font::Default().path()) glyphs_->Offer(p.glyphs);  // the same file, the same glyphs
  prepared_ = {};
  preparedTaken_ = true;
}

GlyphAtlas& RenderAssets::glyphs() {
  TakePrepared();
  if (!glyphs_) glyphs_ = std::make_unique<GlyphAtlas>(Font::Default());
  return *glyphs_;
}

const std::shared_ptr<Texture>& RenderAssets::hand() {
  TakePrepared();
  if (!hand_) hand_ = MakeHandPicture(kHandSize);
  return hand_;
}

// --- the pointing hand -------------------------------------------------------------------

namespace {

// Distance from p to a capsule between a and b with radius r (negative inside).
float Capsule(Vec2 p, Vec2 a, Vec2 b, float r) {
  Vec2 pa = p - a, ba = b - a;
  float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
  return glm::length(pa - ba * h) - r;
}

// Distance to a rounded box given by its centre, half size and corner radius.
float Box(Vec2 p, Vec2 centre, Vec2 half, float r) {
  Vec2 q = glm::abs(p - centre) - half + Vec2(r);
  return glm::length(glm::max(q, Vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

struct Layer {
  float distance;  // of this part's shape
  Color fill;
};

}  // namespace

std::shared_ptr<Texture> MakeHandPicture(int size) {
  auto tex = std::make_shared<Texture>(size, size, 0u);
  const Color skin{1.0f, 0.93f, 0.86f, 1.0f};
  const Color shade{0.96f, 0.84f, 0.75f, 1.0f};
  const Color cuff{0.25f, 0.55f, 0.95f, 1.0f};
  const Color ink{0.18f, 0.14f, 0.16f, 1.0f};
  const float px = 1.0f / float(size);
  const float line = 0.022f;                       // outline width, share of the picture
  const float tipY = kHandTip.y - 0.07f - 0.022f;  // centre of the fingertip's round end

  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Vec2 p((float(x) + 0.5f) * px, (float(y) + 0.5f) * px);
      // Back to front: each part is filled and outlined over what lies behind it.
      const Layer layers[] = {
          {Box(p, {0.56f, 0.08f}, {0.19f, 0.085f}, 0.03f), cuff},              // sleeve cuff
          {Box(p, {0.56f, 0.32f}, {0.22f, 0.17f}, 0.11f), skin},               // back of the hand
          {Capsule(p, {0.77f, 0.40f}, {0.77f, 0.44f}, 0.05f), shade},          // little finger
          {Capsule(p, {0.67f, 0.40f}, {0.67f, 0.48f}, 0.055f), shade},         // ring finger
          {Capsule(p, {0.56f, 0.40f}, {0.56f, 0.50f}, 0.06f), shade},          // middle finger
          {Capsule(p, {kHandTip.x, 0.36f}, {kHandTip.x, tipY}, 0.07f), skin},  // index finger
          {Capsule(p, {0.29f, 0.40f}, {0.47f, 0.29f}, 0.065f), skin},          // thumb, across the palm
      };
      Color out{0, 0, 0, 0};
      for (const Layer& l : layers) {
        // Coverage of the filled part with its outline, antialiased over one texel.
        float outer = std::clamp(0.5f - (l.distance - line) / px, 0.0f, 1.0f);
        if (outer <= 0) continue;
        float inner = std::clamp(0.5f - l.distance / px, 0.0f, 1.0f);
        Color c = glm::mix(ink, l.fill, inner);
        // "over" compositing, straight alpha
        float a = outer + out.w * (1.0f - outer);
        Vec3 rgb = (Vec3(c) * outer + Vec3(out) * out.w * (1.0f - outer)) / std::max(a, 1e-6f);
        out = Color(rgb, a);
      }
      std::uint8_t* t = tex->texel(x, y);
      for (int k = 0; k < 4; ++k) t[k] = std::uint8_t(std::lround(std::clamp(out[k], 0.0f, 1.0f) * 255.0f));
    }
  }
  tex->MarkAllChanged();
  return tex;
}

}  // namespace zem::render
