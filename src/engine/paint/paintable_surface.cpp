/*
 * Gives a mesh its own writable texture to paint on and a reference image that Restore copies back
 * from. Prepare loads the image or takes generated dirt from DirtTextures, a cache filled by the
 * calling thread in Get or ahead of time by one worker, with the bookkeeping under one mutex. It
 * then hands the texture to the material, lists a paintable, enabled surface in PaintSurfaces and
 * has the counters start over. Painting and restoring need Prepare first; Frame supplies the
 * texel-to-world mapping, cached until the transform's version changes.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/paint/paint.hpp"

namespace zem {

namespace {

int ClampSize(int v, const char* name, const Object& obj) {
  if (v >= 1 && v <= PaintableSurface::kMaxSize) return v;
  int clamped = std::clamp(v, 1, PaintableSurface::kMaxSize);
  Log::Error("PaintableSurface: " + std::string(name) + " " + std::to_string(v) + " is outside 1.." +
                 std::to_string(PaintableSurface::kMaxSize) + ", using " + std::to_string(clamped),
             &obj);
  return clamped;
}

// Corner at uv (0, 0) and the full u and v edges of the mesh, in local space.
struct MeshUv {
  Vec3 origin, uEdge, vEdge;
};

// A plane spans 10 by 10 in xz, any other kind 1 by 1 in xy, both centred on the local origin.
MeshUv UvOf(MeshKind kind) {
  if (kind == MeshKind::Plane) return {{-5, 0, -5}, {10, 0, 0}, {0, 0, 10}};
  return {{-0.5f, -0.5f, 0}, {1, 0, 0}, {0, 1, 0}};
}

// Comparing bits lets a NaN match itself, so such a key is found again instead of adding an entry
// on every lookup. The price is that 0.0 and -0.0 count as different keys.
bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool SameKey(const DirtTextures::Key& a, const DirtTextures::Key& b) {
  return a.width == b.width && a.height == b.height && a.seed == b.seed && SameBits(a.color.x, b.color.x) &&
         SameBits(a.color.y, b.color.y) && SameBits(a.color.z, b.color.z) && SameBits(a.color.w, b.color.w) &&
         SameBits(a.coverage, b.coverage) && SameBits(a.edges.softness, b.edges.softness) &&
         SameBits(a.edges.border, b.edges.border);
}

}  // namespace

struct DirtTextures::Impl {
  bool ahead = true;  // MakeAhead begins textures
  struct Entry {
    Key key;
    std::shared_ptr<const Texture> texture;  // null until made
    bool begun = false;
    bool ahead = false;  // made by the worker and not yet taken by a surface
  };

  std::mutex mutex;
  std::condition_variable changed;              // an entry made, or work queued, or stop
  std::vector<std::shared_ptr<Entry>> entries;  // oldest first
  std::deque<std::shared_ptr<Entry>> queue;     // for the worker, in the order asked
  bool stop = false;
  std::size_t aheadBytes = 0;  // of the textures made ahead and not yet taken
  std::thread worker;

  // The entry of key, added when there is none (under the lock).
  std::shared_ptr<Entry> Find(const Key& key, bool* added) {
    *added = false;
    for (const auto& e : entries)
      if (SameKey(e->key, key)) return e;
    // Only finished textures that no one outside the cache holds are dropped. Entries still being
    // made, or made ahead and not yet taken, stay, so the list can grow past kKeep. A Get waiting
    // on a dropped entry keeps it alive through its own pointer.
    if (entries.size() >= kKeep)
      std::erase_if(entries, [](const auto& e) { return e->texture && !e->ahead && e->texture.use_count() == 1; });
    entries.push_back(std::make_shared<Entry>(Entry{key, nullptr, false}));
    *added = true;
    return entries.back();
  }

  static std::shared_ptr<const Texture> Make(const Key& k) {
    return std::make_shared<const Texture>(
        GenerateDirtTexture(k.width, k.height, k.seed, k.color, k.coverage, k.edges));
  }

  void Work() {
    std::unique_lock lock(mutex);
    for (;;) {
      // The limit is tested before a texture is made, so the total can pass kAheadBytes by up to
      // one texture.
      changed.wait(lock, [&] { return stop || (!queue.empty() && aheadBytes < kAheadBytes); });
      if (stop) return;
      std::shared_ptr<Entry> e = std::move(queue.front());
      queue.pop_front();
      if (e->begun) continue;  // Get made it meanwhile
      // Set before the lock is released, so a Get for the same key waits for this texture instead
      // of making it twice.
      e->begun = true;
      lock.unlock();
      std::shared_ptr<const Texture> made = Make(e->key);
      lock.lock();
      aheadBytes += made->pixels().size();
      e->ahead = true;
      e->texture = std::move(made);
      changed.notify_all();
    }
  }
};

DirtTextures::DirtTextures() : impl_(std::make_unique<Impl>()) {}

DirtTextures::~DirtTextures() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stop = true;
  }
  // The worker finishes a texture it has begun, then sees stop and leaves the rest of the queue.
  // It must be joined before impl_ goes, since it runs on a raw pointer to it.
  impl_->changed.notify_all();
  if (impl_->worker.joinable()) impl_->worker.join();
}

std::shared_ptr<const Texture> DirtTextures::Get(const Key& key) {
  std::unique_lock lock(impl_->mutex);
  bool added = false;
  std::shared_ptr<Impl::Entry> e = impl_->Find(key, &added);
  // Whoever sets begun first makes the texture. A key still queued is made right here, so a worker
  // held back by the byte limit can't block this call.
  if (!e->begun) {
    e->begun = true;
    lock.unlock();
    std::shared_ptr<const Texture> made = Impl::Make(key);
    lock.lock();
    e->texture = std::move(made);
    // Waiting Get calls and the worker share one condition variable, so waking a single thread
    // could pick the wrong one.
    impl_->changed.notify_all();
  }
  impl_->changed.wait(lock, [&] { return e->texture != nullptr; });
  // Only the first taker gives the bytes back: if two surfaces ask for the same key, the second
  // finds ahead already false.
  if (e->ahead) {  // the worker may go on
    e->ahead = false;
    impl_->aheadBytes -= e->texture->pixels().size();
    impl_->changed.notify_all();
  }
  return e->texture;
}

void DirtTextures::SetMakeAhead(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->ahead = on;
}

void DirtTextures::MakeAhead(const Key& key) {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->ahead) return;
  bool added = false;
  std::shared_ptr<Impl::Entry> e = impl_->Find(key, &added);
  // A known key is already made, under way or queued.
  if (!added) return;
  impl_->queue.push_back(std::move(e));
  if (!impl_->worker.joinable()) impl_->worker = std::thread([impl = impl_.get()] { impl->Work(); });
  impl_->changed.notify_all();
}

std::size_t DirtTextures::size() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->entries.size();
}

// May be called again to start afresh. The result is false only when the texture file fails to
// load; a missing or unsuitable mesh is logged but leaves the result alone.
bool PaintableSurface::Prepare() {
  bool ok = true;
  Texture made;
  if (!texturePath.empty()) {
    std::string error;
    if (!made.LoadFile(texturePath, &error)) {
      Log::Error("PaintableSurface: " + error + "; using generated dirt instead", &object());
      ok = false;
    }
  }
  std::shared_ptr<const Texture> generated;
  if (made.width() == 0) {
    width = ClampSize(width, "width", object());
    height = ClampSize(height, "height", object());
    generated = engine().System<DirtTextures>().Get(DirtKey());
    // Copied because the cached texture may be shared by several surfaces, while painting writes
    // to this one.
    made = *generated;
  }

  if (texture_) {
    *texture_ = std::move(made);  // keep the object the material already holds
    texture_->MarkAllChanged();
  } else {
    texture_ = std::make_shared<Texture>(std::move(made));
  }
  // Generated dirt doubles as the reference without another copy. A loaded image needs one, as
  // texture_ is about to be painted over.
  reference_ = generated ? std::move(generated) : std::make_shared<const Texture>(*texture_);
  // The frame also depends on the texture size and mesh kind, which the transform's version
  // doesn't track, so it is forced stale.
  frameVersion_ = 0;

  paintable_ = false;
  if (auto* renderer = object().GetComponent<MeshRenderer>()) {
    renderer->material.texture = texture_;
    renderer->material.transparent = true;
    if (renderer->mesh == MeshKind::Quad || renderer->mesh == MeshKind::Plane) {
      mesh_ = renderer->mesh;
      paintable_ = true;
    } else {
      Log::Error("PaintableSurface: the MeshRenderer must be a quad or a plane; this surface is not painted",
                 &object());
    }
  } else {
    Log::Error("PaintableSurface: the object has no MeshRenderer; this surface is not painted", &object());
  }
  if (paintable_ && isActiveAndEnabled()) Register();
  if (!paintable_) Unregister();

  for (ChangedTexelCounter* c : object().GetComponents<ChangedTexelCounter>()) {
    if (c->surface() == this)
      c->Recount();
    else
      c->Attach(*this);  // recounts
  }
  return ok;
}

// Clamps as Prepare does but without logging, so a key made ahead from raw fields equals the one
// Prepare asks for later: width 0 gives 1 in both.
DirtTextures::Key PaintableSurface::DirtKey() const {
  return {std::clamp(width, 1, kMaxSize), std::clamp(height, 1, kMaxSize), seed, dirtColor, coverage, edges};
}

void PaintableSurface::MakeDirtAhead(Engine& engine) const {
  if (texturePath.empty()) engine.System<DirtTextures>().MakeAhead(DirtKey());
}

void PaintableSurface::OnCreate() {
  // Preparing again would replace the texture and lose paint already on it.
  if (!prepared()) Prepare();
}

void PaintableSurface::OnEnable() {
  if (paintable_) Register();
}

void PaintableSurface::OnDisable() { Unregister(); }

void PaintableSurface::Register() {
  // Keeps the surface in the list at most once; a second entry would be painted twice by one hit.
  if (registered_) return;
  engine().System<PaintSurfaces>().surfaces.push_back(this);
  registered_ = true;
}

void PaintableSurface::Unregister() {
  if (!registered_) return;
  if (auto* s = engine().GetSystem<PaintSurfaces>()) SceneGraphics::Remove(s->surfaces, this);
  registered_ = false;
}

const SurfaceFrame& PaintableSurface::Frame() const {
  const Transform& tf = transform();
  if (frameVersion_ == tf.worldVersion() && frameVersion_ != 0) return frame_;
  const Mat4& m = tf.localToWorld();
  MeshUv uv = UvOf(mesh_);
  float w = texture_ ? float(std::max(texture_->width(), 1)) : 1.0f;
  float h = texture_ ? float(std::max(texture_->height(), 1)) : 1.0f;
  // The edges are directions, so w = 0 leaves out the translation; the origin is a point and takes
  // w = 1.
  Vec3 uEdge = Vec3(m * Vec4(uv.uEdge, 0));
  Vec3 vEdge = Vec3(m * Vec4(uv.vEdge, 0));
  frame_.origin = Vec3(m * Vec4(uv.origin, 1));
  frame_.du = uEdge / w;
  frame_.dv = vEdge / h;
  frame_.centre = frame_.origin + 0.5f * (uEdge + vEdge);
  // Half the longer diagonal reaches all four corners even when the surface is skewed. An unscaled
  // quad gives about 0.707.
  frame_.boundsRadius = 0.5f * std::max(glm::length(uEdge + vEdge), glm::length(uEdge - vEdge));
  frameVersion_ = tf.worldVersion();
  return frame_;
}

Vec3 PaintableSurface::TexelToWorld(int x, int y) const {
  const SurfaceFrame& f = Frame();
  return f.origin + (float(x) + 0.5f) * f.du + (float(y) + 0.5f) * f.dv;
}

// The result is fractional, with texel centres at .5: the world position of texel (3, 0) comes
// back as (3.5, 0.5). The surface needs a non-zero area, or det is 0.
Vec2 PaintableSurface::WorldToTexel(Vec3 world) const {
  // Least squares in the (du, dv) basis: the component along the normal drops out.
  const SurfaceFrame& f = Frame();
  Vec3 w = world - f.origin;
  float a = glm::dot(f.du, f.du), b = glm::dot(f.du, f.dv), c = glm::dot(f.dv, f.dv);
  float det = a * c - b * b;
  float pu = glm::dot(f.du, w), pv = glm::dot(f.dv, w);
  return {(c * pu - b * pv) / det, (a * pv - b * pu) / det};
}

// The rect excludes x1 and y1 and is cut to the texture: on a 64 by 64 one, {-8, 0, 100, 10}
// becomes {0, 0, 64, 10}. Returns how many texels really changed.
int PaintableSurface::Restore(Texture::Rect rect) {
  if (!prepared()) return 0;
  Texture& tex = *texture_;
  rect.x0 = std::max(rect.x0, 0);
  rect.y0 = std::max(rect.y0, 0);
  rect.x1 = std::min(rect.x1, tex.width());
  rect.y1 = std::min(rect.y1, tex.height());
  if (rect.empty()) return 0;
  int changed = 0;
  for (int y = rect.y0; y < rect.y1; ++y) {
    std::uint8_t* px = tex.texel(rect.x0, y);
    const std::uint8_t* ref = reference_->texel(rect.x0, y);
    for (int x = rect.x0; x < rect.x1; ++x, px += 4, ref += 4) {
      if (std::memcmp(px, ref, 4) == 0) continue;
      // The counters need the old value beside the new one, so it is saved before being
      // overwritten.
      std::uint8_t before[4];
      std::memcpy(before, px, 4);
      std::memcpy(px, ref, 4);
      for (ChangedTexelCounter* c : counters) c->OnTexelChanged(ref, before, px);
      ++changed;
    }
  }
  tex.MarkChanged(rect.x0, rect.y0, rect.x1, rect.y1);
  return changed;
}

}  // namespace zem
