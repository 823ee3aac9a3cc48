/*
 * Keeps the drop aids of the running level up to date, frame by frame, from the level and the
 * dragged item that Zem_Main on the same object reports. When the level has changed, OnFrame has
 * Rebuild make the discs and look up the bin again. It then finds the ground under the items by
 * rays, lays out shadows and ring, and ends with UpdateBin, which eases glow_ and passes it to
 * Tint. While the bin glows its own colours exist only in tinted_, so Tint(0) has to run before
 * that list is emptied.
 */
#include "game/flow/zem_drop_help.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/physics.hpp"
#include "game/flow/zem_main.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_trash.hpp"

namespace {

constexpr float kPlaneSide = 10.0f;  // the plane mesh is 10 × 10 units
constexpr float kDiscLift = 0.025f;  // above the ground, over the floor's dirt
constexpr float kRayHeight = 0.2f;   // the ground ray starts this far above the item's centre
constexpr float kRayLength = 40.0f;
constexpr float kPenumbra = 1.6f;  // a shadow is this much wider than its item
constexpr float kGlowRate = 8.0f;  // glow change per second
constexpr float kGlowMix = 0.5f;   // share of the glow colour at full glow
constexpr int kTextureSize = 64;

// Eased step from 0 at e0 to 1 at e1, flat outside. e0 and e1 must differ, as their distance is
// the divisor. A quarter of the way gives 0.0625 × 2.5, about 0.16.
float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Sets alpha by the distance from the picture's centre, with 1 at the middle of an edge. Corners
// lie at about 1.4, so alpha() has to reach 0 by 1, or the disc would show the square it is drawn
// on.
zem::Texture Radial(int size, float (*alpha)(float r)) {
  size = std::max(size, 2);
  zem::Texture t(size, size, 0xffffff00u);  // white, clear
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (float(x) + 0.5f) / float(size) * 2 - 1, v = (float(y) + 0.5f) / float(size) * 2 - 1;
      t.texel(x, y)[3] = std::uint8_t(std::clamp(alpha(std::sqrt(u * u + v * v)), 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  return t;
}

// Half the horizontal extent of an item: its mesh's box, scaled and turned as it lies.
float FootprintRadius(const Zem_Trash& item) {
  zem::Vec3 half(0.5f);
  if (auto* mr = item.object().GetComponent<zem::MeshRenderer>())
    if (mr->mesh == zem::MeshKind::Cylinder || mr->mesh == zem::MeshKind::Capsule) half = {0.5f, 1.0f, 0.5f};
  const zem::Transform& t = item.transform();
  const zem::Vec3 scaled = half * t.lossyScale();
  const glm::mat3 r = glm::mat3_cast(t.rotation());
  zem::Vec3 world(0);
  // Adds up the turned axes without their signs, which gives the half size of the upright box
  // around the item. A cube scaled to (2, 1, 1) and turned 90° about y has scaled halves (1, 0.5,
  // 0.5) and ends as 0.5 in x and 1 in z, so the radius is 1.
  for (int axis = 0; axis < 3; ++axis) world += glm::abs(r[axis]) * scaled[axis];
  return std::max(world.x, world.z);
}

bool IsTrash(const zem::Collider& c) {
  for (const zem::Object* o = &c.object(); o; o = o->parent())
    if (o->GetComponent<Zem_Trash>()) return true;
  return false;
}

// The nearest solid point below p that is not trash; false when there is none.
bool GroundBelow(zem::PhysicsWorld& world, zem::Vec3 p, zem::Vec3& ground) {
  float best = std::numeric_limits<float>::max();
  const zem::Vec3 from = p + zem::Vec3(0, kRayHeight, 0);
  for (const zem::RaycastHit& h : world.RaycastAll(from, {0, -1, 0}, kRayLength)) {
    if (!h.collider || h.collider->isTrigger || !h.collider->enabled() || IsTrash(*h.collider)) continue;
    // Keeps the minimum itself, so the order of the hits does not matter. ground is written only
    // here: after a false result it holds whatever the caller put there.
    if (h.distance < best) best = h.distance, ground = h.point;
  }
  return best < std::numeric_limits<float>::max();
}

void Place(zem::Object& disc, zem::Vec3 ground, float diameter, zem::Color color) {
  disc.transform().SetPosition(ground + zem::Vec3(0, kDiscLift, 0));
  disc.transform().SetRotation(zem::Quat(1, 0, 0, 0));
  disc.transform().SetLocalScale({diameter / kPlaneSide, 1, diameter / kPlaneSide});
  if (auto* mr = disc.GetComponent<zem::MeshRenderer>()) mr->material.color = color;
}

// An item whose collider is switched off counts as on its way into the bin; one without a collider
// does not.
bool Flying(const Zem_Trash& item) {
  const zem::Collider* c = item.object().GetComponent<zem::Collider>();
  return c && !c->enabled();
}

}  // namespace

void Zem_DropHelp::Describe(zem::data::TypeBuilder<Zem_DropHelp>& t) {
  t.Field("_SHADOW_ALPHA", &Zem_DropHelp::_SHADOW_ALPHA)
      .Field("_MARKER_COLOR", &Zem_DropHelp::_MARKER_COLOR)
      .Field("_GLOW_COLOR", &Zem_DropHelp::_GLOW_COLOR);
}

zem::Texture Zem_DropHelp::ShadowTexture(int size) {
  return Radial(size, [](float r) { return std::pow(1.0f - Smooth(0.15f, 1.0f, r), 1.6f); });
}

zem::Texture Zem_DropHelp::RingTexture(int size) {
  return Radial(size, [](float r) {
    const float ring = Smooth(0.62f, 0.74f, r) * (1.0f - Smooth(0.86f, 0.98f, r));
    const float dot = 0.8f * (1.0f - Smooth(0.1f, 0.2f, r));
    return std::max(ring, dot);
  });
}

zem::Object* Zem_DropHelp::ShadowOf(const Zem_Trash* item) const {
  for (const Tracked& t : tracked_)
    if (t.key == item) return t.shadow.Get();
  return nullptr;
}

zem::Object& Zem_DropHelp::MakeDisc(zem::Object& level, const char* name,
                                    const std::shared_ptr<zem::Texture>& texture) {
  zem::Object& o = engine().CreateObject(name, &level);
  auto& mr = o.AddComponent<zem::MeshRenderer>();
  mr.mesh = zem::MeshKind::Plane;
  mr.material.texture = texture;
  mr.material.lit = false;
  mr.material.transparent = true;
  mr.castOutline = false;
  return o;
}

void Zem_DropHelp::Rebuild(zem::Object* level) {
  // Has to come before the clear: only tinted_ knows the colours to put back.
  Tint(0);
  tinted_.clear();
  tracked_.clear();
  marker_ = nullptr;
  bin_ = nullptr;
  glow_ = 0;
  level_ = level;
  if (!level) return;
  if (!shadowTexture_) shadowTexture_ = std::make_shared<zem::Texture>(ShadowTexture(kTextureSize));
  if (!ringTexture_) ringTexture_ = std::make_shared<zem::Texture>(RingTexture(kTextureSize));
  for (Zem_Trash* item : level->GetComponentsInChildren<Zem_Trash>())
    tracked_.push_back({item, item, &MakeDisc(*level, "Shadow", shadowTexture_)});
  zem::Object& marker = MakeDisc(*level, "DropMarker", ringTexture_);
  marker.SetActive(false);
  marker_ = &marker;
  bin_ = level->GetComponentInChildren<Zem_Box>();
}

void Zem_DropHelp::OnFrame() {
  Zem_Main* main = object().GetComponent<Zem_Main>();
  zem::Object* level = main ? main->level() : nullptr;
  if (level && !level->IsAlive()) level = nullptr;
  if (!level_.Is(level) || (level && !level_.Get())) Rebuild(level);
  if (!level) return;

  // The shadows and the ring have no colliders: moving them between the rays leaves the world
  // as the first ray found it.
  zem::PhysicsWorld& world = zem::PhysicsWorld::Of(engine());
  const zem::PhysicsWorld::QueryBatch batch(world);
  for (Tracked& t : tracked_) {
    zem::Object* shadow = t.shadow.Get();
    if (!shadow) continue;
    Zem_Trash* item = t.item.Get();
    zem::Vec3 ground;
    if (!item || !GroundBelow(world, item->transform().position(), ground)) {
      if (shadow->activeSelf()) shadow->SetActive(false);
      if (!item) shadow->Destroy();
      continue;
    }
    if (!shadow->activeSelf()) shadow->SetActive(true);
    const float height = std::max(0.0f, item->transform().position().y - ground.y);
    // For an upright unit cube 2 above the ground the size is 1 × 1.6 × 1.1 = 1.76, and the
    // default strength is 0.55 × (1 - 2 / 14), about 0.47. The fading stops at a height of 6.3,
    // where the factor meets its floor of 0.55.
    const float size = 2 * FootprintRadius(*item) * kPenumbra * (1 + 0.05f * height);
    const float alpha = _SHADOW_ALPHA * std::clamp(1.0f - height / 14.0f, 0.55f, 1.0f);
    Place(*shadow, ground, size, {0, 0, 0, alpha});
  }

  if (zem::Object* marker = marker_.Get()) {
    Zem_Trash* held = main->dragged();
    zem::Vec3 ground;
    // The ray comes last in the chain, so show is true only when ground was filled in.
    const bool show =
        held && held->ready() && !Flying(*held) && GroundBelow(world, held->transform().position(), ground);
    if (marker->activeSelf() != show) marker->SetActive(show);
    if (show) Place(*marker, ground, 2 * FootprintRadius(*held) * 1.7f, _MARKER_COLOR);
  }
  UpdateBin(*main, engine().clock().frameDeltaTime);
}

void Zem_DropHelp::UpdateBin(Zem_Main& main, float dt) {
  Zem_Box* bin = bin_.Get();
  bool lit = false;
  if (bin) {
    for (const Tracked& t : tracked_)
      if (Zem_Trash* item = t.item.Get(); item && Flying(*item)) lit = true;
    Zem_Trash* held = main.dragged();
    if (!lit && held && held->ready()) {
      const zem::Vec3 p = held->transform().position();
      const float reach = FootprintRadius(*held);
      for (const zem::BoxCollider* box : bin->object().GetComponentsInChildren<zem::BoxCollider>()) {
        if (!box->isTrigger || !box->enabled()) continue;
        // The box's footprint in the bin's frame, against the item's centre brought there.
        const zem::Vec3 local = box->transform().InverseTransformPoint(p) - box->center;
        const zem::Vec3 scale = box->transform().lossyScale();
        const zem::Vec3 half = box->size * 0.5f;
        // reach is in world units but local is in the box's, hence the division: with scale 2 and
        // reach 0.5 the margin is 0.25. The lower bound prevents a division by zero for a flat
        // box. Height is not compared, so an item held high above the bin counts too.
        const float mx = reach / std::max(std::fabs(scale.x), 1e-4f), mz = reach / std::max(std::fabs(scale.z), 1e-4f);
        if (std::fabs(local.x) <= half.x + mx && std::fabs(local.z) <= half.z + mz) lit = true;
      }
    }
    // Taken only when no colours are held: during a fade the renderers carry tinted colours, which
    // would otherwise be stored as the originals.
    if (tinted_.empty() && lit)
      for (zem::MeshRenderer* mr : bin->object().GetComponentsInChildren<zem::MeshRenderer>())
        tinted_.push_back({mr, mr->material.color});
  }
  const float target = lit ? 1.0f : 0.0f;
  const float step = kGlowRate * std::max(dt, 0.0f);
  // Moves by at most step and stops at the target, so 0 and 1 are reached exactly. A full change
  // takes 1/8 s, eight frames at 60 per second.
  glow_ = glow_ < target ? std::min(target, glow_ + step) : std::max(target, glow_ - step);
  Tint(glow_);
  if (glow_ <= 0) tinted_.clear();
}

// Mixes from the stored colour, not the current one, so repeated calls do not add up and 0
// restores the original. Opacity is left as it was, and renderers destroyed meanwhile are skipped.
void Zem_DropHelp::Tint(float amount) {
  for (const Tinted& t : tinted_) {
    zem::MeshRenderer* mr = t.renderer.Get();
    if (!mr) continue;
    const float k = kGlowMix * amount;
    mr->material.color = zem::Color(glm::mix(zem::Vec3(t.original), zem::Vec3(_GLOW_COLOR), k), t.original.w);
  }
}

void Zem_DropHelp::OnDisable() {
  glow_ = 0;
  Tint(0);
  tinted_.clear();
}
