#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "engine/render/mesh_data.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/ui_quads.hpp"
#include "engine/ui/ui.hpp"

namespace zem {

namespace {

// Travel direction of the light used when the scene has none: from above, behind the
// viewer's left shoulder for a camera looking along +Z.
const Vec3 kDefaultLightDirection = glm::normalize(Vec3(0.35f, -0.8f, 0.5f));

// Enabled on an active object that has not been destroyed (its memory lasts to the frame end).
bool Drawn(const Component& c) { return c.isActiveAndEnabled() && c.object().IsAlive(); }

Camera* MainCamera(const SceneGraphics* g) {
  if (g == nullptr) return nullptr;
  for (Camera* c : g->cameras)
    if (c->isMain && Drawn(*c)) return c;
  return nullptr;
}

// The first enabled light on an active object, depth-first in hierarchy order.
const Light* FindLight(const Object& obj) {
  if (!obj.activeInHierarchy()) return nullptr;
  for (auto& c : obj.components())
    if (auto* l = dynamic_cast<const Light*>(c.get()); l && l->enabled()) return l;
  for (const Object* child : obj.children())
    if (const Light* l = FindLight(*child)) return l;
  return nullptr;
}

// The enabled Outline on the object or its nearest ancestor that has one, or nullptr.
const Outline* OutlineOf(const Object& obj) {
  for (const Object* o = &obj; o != nullptr; o = o->parent())
    for (auto& c : o->components())
      if (auto* outline = dynamic_cast<const Outline*>(c.get()); outline && outline->enabled()) return outline;
  return nullptr;
}

// Frustum planes (normal·p + d >= 0 inside) of a clip matrix with z in [−w, w].
struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& m) {
    auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Vec4 raw[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) {
      float len = glm::length(Vec3(raw[i]));
      planes[i] = len > 0 ? raw[i] / len : Vec4(0, 0, 0, 1);
    }
  }
  bool Outside(Vec3 centre, float radius) const {
    for (const Vec4& p : planes)
      if (glm::dot(Vec3(p), centre) + p.w < -radius) return true;
    return false;
  }
};

// The largest scale of the axes a mesh extends along: a flat mesh (the plane in X–Z, the quad
// in X–Y) ignores its thickness axis, so a patch scaled (0.2, 1, 0.2) stays a small patch.
float MaxScale(const Mat4& m, MeshKind kind) {
  float sx = glm::dot(Vec3(m[0]), Vec3(m[0]));
  float sy = glm::dot(Vec3(m[1]), Vec3(m[1]));
  float sz = glm::dot(Vec3(m[2]), Vec3(m[2]));
  if (kind == MeshKind::Plane) sy = 0;
  if (kind == MeshKind::Quad) sz = 0;
  return std::sqrt(std::max({sx, sy, sz}));
}

void AddMeshes(const SceneGraphics& g, const Camera& camera, render::RenderAssets& assets, DrawLists& lists) {
  const Frustum frustum(lists.projection * lists.view);
  const Vec3 forward = camera.transform().forward();
  for (MeshRenderer* r : g.renderers) {
    if (!Drawn(*r)) continue;
    const Mat4& model = r->transform().localToWorld();
    const Vec3 centre(model[3]);
    const bool shaped = render::IsShaped(r->mesh);
    const float localRadius = shaped ? render::BoundingRadius(r->mesh, r->shape) : render::BoundingRadius(r->mesh);
    const float radius = localRadius * MaxScale(model, r->mesh);
    if (frustum.Outside(centre, radius)) continue;
    const Material& mat = r->material;
    DrawLists::Mesh m{};
    m.renderer = r;
    m.model = model;
    m.color = mat.color;
    m.mesh = r->mesh;
    if (shaped) {
      m.shape = &r->shape;
      m.shapeKey = render::ShapeKey(r->mesh, r->shape);
    }
    m.localRadius = localRadius;
    m.gradient = mat.gradient;
    m.lit = mat.lit && !mat.gradient;
    m.transparent = mat.transparent;
    m.castShadows = r->castShadows && !mat.transparent && !mat.gradient;
    m.gradientTop = mat.gradientTop;
    m.gradientBottom = mat.gradientBottom;
    std::shared_ptr<Texture> texture = mat.texture;
    if (!texture && !mat.texturePath.empty()) texture = assets.File(mat.texturePath);
    m.texture = lists.UseTexture(texture);
    m.textureVersion = texture ? texture->version() : 0;
    if (lists.outline && r->castOutline) {
      if (const Outline* o = OutlineOf(r->object())) {
        m.outlined = true;
        m.outlineColor = o->color;
      }
    }
    m.depth = glm::dot(centre - lists.cameraPosition, forward);
    m.radius = radius;
    (m.transparent ? lists.transparent : lists.opaque).push_back(m);
  }
  std::stable_sort(lists.opaque.begin(), lists.opaque.end(), [](const DrawLists::Mesh& a, const DrawLists::Mesh& b) {
    return a.depth + a.radius < b.depth + b.radius;
  });
  std::stable_sort(lists.transparent.begin(), lists.transparent.end(),
                   [](const DrawLists::Mesh& a, const DrawLists::Mesh& b) { return a.depth > b.depth; });
}

void AddParticles(Engine& engine, const Camera& camera, DrawLists& lists) {
  const ParticleSimulation* sim = engine.GetSystem<ParticleSimulation>();
  if (sim == nullptr) return;
  for (const ParticleSystem* ps : sim->systems()) {
    if (!Drawn(*ps)) continue;
    for (const Particle& p : ps->particles()) {
      float size = ps->SizeOf(p);
      Color color = ps->ColorOf(p);
      if (!(size > 0) || !(color.w > 0)) continue;
      DrawLists::Quad q{};
      q.center = p.position;
      q.size = {size, size};
      q.color = color;
      q.uv = {0, 0, 1, 1};
      q.kind = DrawLists::QuadKind::Particle;
      lists.particles.push_back(q);
    }
  }
  const Vec3 eye = lists.cameraPosition, forward = camera.transform().forward();
  std::stable_sort(lists.particles.begin(), lists.particles.end(),
                   [&](const DrawLists::Quad& a, const DrawLists::Quad& b) {
                     return glm::dot(a.center - eye, forward) > glm::dot(b.center - eye, forward);
                   });
}

// Screen pixels a mesh may have moved by (any point of it) and still count as still: less is
// not to be seen, and as frames are compared with the picture on screen, such drift (a body
// settling, a slow roll) never adds up to more.
constexpr float kStillPixels = 0.5f;

// How far a mesh colour's channels (0..1) may drift and still count as the same: half a step
// of an 8-bit channel shows on no pixel, and as with stillness, compared with the picture on
// screen such drift (a contact shadow thinning by a millionth a frame as a body settles)
// never adds up to more.
constexpr float kStillColour = 0.5f / 255.0f;

bool SameColour(const Color& a, const Color& b) {
  const Color d = glm::abs(a - b);
  return d.x <= kStillColour && d.y <= kStillColour && d.z <= kStillColour && d.w <= kStillColour;
}

// World units one screen pixel spans at a view depth (0 where that is not known).
float PixelSpan(const DrawLists& l, float depth) {
  const float fy = l.projection[1][1];
  if (!(fy > 0) || l.screenHeight <= 0) return 0;
  const bool perspective = l.projection[2][3] != 0;
  return 2.0f * (perspective ? std::max(depth, 0.0f) : 1.0f) / (fy * float(l.screenHeight));
}

// No point of the mesh moved by more than the tolerance (world units).
bool SamePlace(const DrawLists::Mesh& a, const DrawLists::Mesh& b, float tolerance) {
  if (a.model == b.model) return true;
  const Mat4 d = b.model - a.model;
  const float axes = glm::length(Vec3(d[0])) + glm::length(Vec3(d[1])) + glm::length(Vec3(d[2]));
  return glm::length(Vec3(d[3])) + axes * a.localRadius <= tolerance;
}

bool SameMesh(const DrawLists& lists, const DrawLists::Mesh& a, const DrawLists::Mesh& b) {
  if (!(a.renderer == b.renderer && a.mesh == b.mesh && a.shapeKey == b.shapeKey && a.lit == b.lit &&
        a.transparent == b.transparent && a.castShadows == b.castShadows && a.gradient == b.gradient &&
        a.outlined == b.outlined && a.texture == b.texture && a.textureVersion == b.textureVersion &&
        SameColour(a.color, b.color) && (!a.outlined || a.outlineColor == b.outlineColor) &&
        (!a.gradient || (a.gradientTop == b.gradientTop && a.gradientBottom == b.gradientBottom))))
    return false;
  const float nearest = std::min(a.depth - a.radius, b.depth - b.radius);
  return SamePlace(a, b, kStillPixels * PixelSpan(lists, nearest));
}

bool SameQuad(const DrawLists::Quad& a, const DrawLists::Quad& b) {
  return a.kind == b.kind && a.shape == b.shape && a.bold == b.bold && a.texture == b.texture &&
         a.textureVersion == b.textureVersion && a.center == b.center && a.size == b.size && a.color == b.color &&
         a.uv == b.uv && a.fullSize == b.fullSize && a.radius == b.radius;
}

template <typename T, typename Same>
bool SameList(const std::vector<T>& a, const std::vector<T>& b, Same same) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

// Everything of the 3D part but its entries.
bool SameSetting(const DrawLists& a, const DrawLists& b) {
  if (a.screenWidth != b.screenWidth || a.screenHeight != b.screenHeight || a.hasCamera != b.hasCamera ||
      a.clearColor != b.clearColor)
    return false;
  if (!a.hasCamera) return true;
  return a.view == b.view && a.projection == b.projection && a.cameraPosition == b.cameraPosition &&
         a.cameraRight == b.cameraRight && a.cameraUp == b.cameraUp && a.lightDirection == b.lightDirection &&
         a.lightColor == b.lightColor && a.ambient == b.ambient && a.groundAmbient == b.groundAmbient &&
         a.fillColor == b.fillColor && a.fillDirection == b.fillDirection && a.shadows == b.shadows &&
         (!a.shadows || (a.shadowViewProjection == b.shadowViewProjection && a.shadowStrength == b.shadowStrength &&
                         a.shadowSoftness == b.shadowSoftness)) &&
         a.outline == b.outline &&
         (!a.outline || (a.outlinePasses == b.outlinePasses && a.outlineShift == b.outlineShift));
}

bool SameScene(const DrawLists& a, const DrawLists& b) {
  if (!SameSetting(a, b)) return false;
  if (!a.hasCamera) return true;
  auto sameMesh = [&](const DrawLists::Mesh& x, const DrawLists::Mesh& y) { return SameMesh(b, x, y); };
  return SameList(a.opaque, b.opaque, sameMesh) && SameList(a.transparent, b.transparent, sameMesh) &&
         SameList(a.particles, b.particles, SameQuad);
}

// For each entry of after, the index of the entry of before with the same renderer; empty
// when some renderer is not in both.
std::vector<std::size_t> Matching(const std::vector<DrawLists::Mesh>& before,
                                  const std::vector<DrawLists::Mesh>& after) {
  std::vector<std::size_t> match(after.size());
  bool inOrder = before.size() == after.size();
  for (std::size_t i = 0; inOrder && i < after.size(); ++i) {
    inOrder = before[i].renderer == after[i].renderer;
    match[i] = i;
  }
  if (inOrder) return match;
  if (before.size() != after.size()) return {};
  std::unordered_map<const MeshRenderer*, std::size_t> where;
  for (std::size_t i = 0; i < before.size(); ++i) where.emplace(before[i].renderer, i);
  if (where.size() != before.size()) return {};
  for (std::size_t i = 0; i < after.size(); ++i) {
    auto found = where.find(after[i].renderer);
    if (found == where.end()) return {};
    match[i] = found->second;
  }
  return match;
}

void Grow(Rect2& area, bool& empty, const Rect2& r) {
  if (empty) {
    area = r;
    empty = false;
  } else {
    area.min = glm::min(area.min, r.min);
    area.max = glm::max(area.max, r.max);
  }
}

// Where the 3D part differs when only entries do: the screen rects of the differing meshes
// before and after, with the sweep of a caster's shadow down the light to the lowest lit
// surface, and of the particles. False when that cannot be bounded (the whole frame).
bool LocalChange(const DrawLists& a, const DrawLists& b, FrameChange& change) {
  if (a.opaque.size() != b.opaque.size() || a.transparent.size() != b.transparent.size()) return false;
  const Vec3 light = glm::normalize(b.lightDirection);
  // The lowest top of the lit opaque meshes: shadows fall no lower.
  float ground = 1e30f;
  for (const DrawLists::Mesh& m : b.opaque)
    if (m.lit) ground = std::min(ground, m.model[3].y + std::abs(m.model[1].y) * m.localRadius);
  ground -= 0.25f;
  bool empty = true, shadowEmpty = true;
  auto cover = [&](const DrawLists& l, const DrawLists::Mesh& m) {
    const Vec3 c(m.model[3]);
    Rect2 r;
    if (!ScreenBounds(l, c, m.radius, r)) return false;
    Grow(change.sceneArea, empty, r);
    if (m.castShadows && l.shadows) {
      if (!(light.y < -0.1f)) return false;
      const float t = std::max(c.y - ground, 0.0f) / -light.y;
      if (!ScreenBounds(l, c + light * t, m.radius, r)) return false;
      Grow(change.sceneArea, empty, r);
      Grow(change.shadowArea, shadowEmpty, ShadowBounds(l, c, m.radius));
    }
    return true;
  };
  // Opaque meshes behind the depth test show the same whatever their order: a mesh that moved
  // past another in the sort is matched by its renderer.
  const std::vector<std::size_t> match = Matching(a.opaque, b.opaque);
  if (match.empty() && !b.opaque.empty()) return false;
  for (int list = 0; list < 2; ++list) {
    const auto& before = list == 0 ? a.opaque : a.transparent;
    const auto& after = list == 0 ? b.opaque : b.transparent;
    for (std::size_t i = 0; i < before.size(); ++i) {
      const DrawLists::Mesh &x = list == 0 ? before[match[i]] : before[i], &y = after[i];
      if (x.renderer != y.renderer) return false;
      if (SameMesh(b, x, y)) continue;
      if (x.outlined || y.outlined) return false;  // the outline mask is drawn whole
      if (!cover(a, x) || !cover(b, y)) return false;
    }
  }
  if (!SameList(a.particles, b.particles, SameQuad))
    for (const DrawLists* l : {&a, &b})
      for (const DrawLists::Quad& q : l->particles) {
        Rect2 r;
        if (!ScreenBounds(*l, q.center, q.size.x * 0.75f, r)) return false;
        Grow(change.sceneArea, empty, r);
      }
  change.shadowMoved = !shadowEmpty;
  return true;
}

// The pixels a UI quad may touch: its rect and a pixel of antialiasing round it.
void Cover(Rect2& area, bool& empty, const DrawLists::Quad& q) {
  const Vec2 c(q.center), h = glm::abs(q.size) * 0.5f + Vec2(2.0f);
  if (empty) {
    area = {c - h, c + h};
    empty = false;
  } else {
    area.min = glm::min(area.min, c - h);
    area.max = glm::max(area.max, c + h);
  }
}

// The key light's shadow map: an orthographic view along the light round the bounding
// spheres of the lit opaque meshes (what shadows fall on) and the casters, its sides rounded
// out to whole units, so that it holds still while things move inside it.
void FitShadow(DrawLists& lists) {
  const float length = glm::length(lists.lightDirection);
  if (!(length > 1e-6f)) return;
  const Vec3 f = lists.lightDirection / length;
  const Vec3 up = std::abs(f.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  const Vec3 r = glm::normalize(glm::cross(up, f)), u = glm::cross(f, r);
  constexpr float kHuge = 1e30f;
  Vec3 lo(kHuge), hi(-kHuge);
  for (const DrawLists::Mesh& m : lists.opaque) {
    if (!(m.lit || m.castShadows) || !(m.radius < 1000.0f)) continue;
    const Vec3 c(m.model[3]);
    const Vec3 p(glm::dot(c, r), glm::dot(c, u), glm::dot(c, f));
    lo = glm::min(lo, p - Vec3(m.radius));
    hi = glm::max(hi, p + Vec3(m.radius));
  }
  if (!(lo.x <= hi.x)) return;
  lo = glm::floor(lo);
  hi = glm::ceil(hi) + Vec3(0, 0, 1);
  const Vec3 centre = (lo + hi) * 0.5f, half = glm::max((hi - lo) * 0.5f, Vec3(0.5f));
  // Rows: (x, y, z) in light space to clip space, depth growing away from the light.
  Mat4 m(0.0f);
  const Vec3 rows[3] = {r / half.x, u / half.y, f / half.z};
  for (int i = 0; i < 3; ++i) {
    m[0][i] = rows[i].x;
    m[1][i] = rows[i].y;
    m[2][i] = rows[i].z;
    m[3][i] = -centre[i] / half[i];
  }
  m[3][3] = 1.0f;
  lists.shadowViewProjection = m;
  lists.shadows = std::any_of(lists.opaque.begin(), lists.opaque.end(),
                              [](const DrawLists::Mesh& mesh) { return mesh.castShadows; });
}

}  // namespace

bool ScreenBounds(const DrawLists& l, Vec3 centre, float radius, Rect2& out) {
  const Mat4& p = l.projection;
  const bool perspective = p[2][3] != 0;
  const float depth = glm::dot(centre - l.cameraPosition, l.cameraForward);
  if (perspective && !(depth - radius > 1e-3f)) return false;
  const Vec4 clip = p * l.view * Vec4(centre, 1.0f);
  if (!(std::abs(clip.w) > 1e-9f)) return false;
  const Vec2 size(float(l.screenWidth), float(l.screenHeight));
  const Vec2 at = (Vec2(clip) / clip.w * 0.5f + 0.5f) * size;
  // A sphere seen off the axis shows wider than r / depth: 30 % covers a wide lens's corners.
  const float scale = (perspective ? 1.3f / depth : 1.0f) * radius;
  const Vec2 half = Vec2(std::abs(p[0][0]), std::abs(p[1][1])) * 0.5f * size * scale + Vec2(2.0f);
  out = {at - half, at + half};
  return std::isfinite(out.min.x) && std::isfinite(out.min.y) && std::isfinite(out.max.x) && std::isfinite(out.max.y);
}

Rect2 ShadowBounds(const DrawLists& l, Vec3 centre, float radius) {
  const Mat4& m = l.shadowViewProjection;
  const Vec4 p = m * Vec4(centre, 1.0f);
  const Vec2 half(glm::length(Vec3(m[0][0], m[1][0], m[2][0])), glm::length(Vec3(m[0][1], m[1][1], m[2][1])));
  const Vec2 uv = Vec2(p) * 0.5f + 0.5f, r = half * radius * 0.5f + Vec2(0.004f);
  return {uv - r, uv + r};
}

bool Overlap(const Rect2& a, const Rect2& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

void KeepStillWhereTheyAre(const DrawLists& before, DrawLists& after) {
  const std::vector<std::size_t> match = Matching(before.opaque, after.opaque);
  for (int list = 0; list < 2; ++list) {
    const auto& from = list == 0 ? before.opaque : before.transparent;
    auto& to = list == 0 ? after.opaque : after.transparent;
    if (from.size() != to.size() || (list == 0 && match.size() != to.size())) continue;
    for (std::size_t i = 0; i < to.size(); ++i) {
      const DrawLists::Mesh& was = list == 0 ? from[match[i]] : from[i];
      if (was.renderer == to[i].renderer && SameMesh(after, was, to[i])) {
        to[i].model = was.model;
        to[i].depth = was.depth;
        to[i].color = was.color;
      }
    }
  }
}

FrameChange CompareFrames(const DrawLists& before, const DrawLists& after) {
  FrameChange change;
  change.scene = !SameScene(before, after);
  if (change.scene && SameSetting(before, after) && after.hasCamera) {
    FrameChange local;
    if (LocalChange(before, after, local)) {
      change.sceneWhole = false;
      change.sceneArea = local.sceneArea;
      change.shadowArea = local.shadowArea;
      change.shadowMoved = local.shadowMoved;
    }
  }
  // Quads drawn in the same order at both ends of the two lists leave every pixel that no
  // quad in between covers as it was.
  const auto &a = before.ui, &b = after.ui;
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && SameQuad(a[head], b[head])) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && SameQuad(a[a.size() - 1 - tail], b[b.size() - 1 - tail]))
    ++tail;
  bool empty = true;
  for (std::size_t i = head; i < a.size() - tail; ++i) Cover(change.uiArea, empty, a[i]);
  for (std::size_t i = head; i < b.size() - tail; ++i) Cover(change.uiArea, empty, b[i]);
  change.ui = !empty;
  return change;
}

TextureRef DrawLists::UseTexture(const std::shared_ptr<Texture>& texture) {
  if (!texture) return {};
  // Recently added textures are the likeliest to repeat (a text's glyph runs, a room's parts).
  if (std::find(textures.rbegin(), textures.rend(), texture) == textures.rend()) textures.push_back(texture);
  return TextureRef(texture.get());
}

void DrawListCopies::Take(DrawLists& lists) {
  std::unordered_map<const Texture*, const Texture*> copyOf;
  for (std::shared_ptr<Texture>& t : lists.textures) {
    if (!t) continue;
    Copy& c = textures_[t.get()];
    // A texture gone and another made at its address is a new one, as is a new version.
    if (!c.texture || c.version != t->version() || c.original.lock() != t) {
      c.original = t;
      c.version = t->version();
      c.texture = std::make_shared<Texture>(*t);
    }
    copyOf[t.get()] = c.texture.get();
    t = c.texture;
  }
  auto point = [&copyOf](TextureRef& ref) {
    if (!ref) return;
    auto found = copyOf.find(ref.get());
    ref = found == copyOf.end() ? TextureRef() : TextureRef(found->second);
  };
  for (std::vector<DrawLists::Mesh>* list : {&lists.opaque, &lists.transparent})
    for (DrawLists::Mesh& m : *list) {
      point(m.texture);
      if (m.shapeKey == 0 || m.shape == nullptr) continue;
      std::unique_ptr<MeshShape>& shape = shapes_[m.shapeKey];
      if (!shape) shape = std::make_unique<MeshShape>(*m.shape);
      m.shape = shape.get();
    }
  for (std::vector<DrawLists::Quad>* list : {&lists.particles, &lists.ui})
    for (DrawLists::Quad& q : *list) point(q.texture);
  // Copies of textures that are gone are held only by lists taken before.
  std::erase_if(textures_, [](const auto& entry) { return entry.second.original.expired(); });
}

void BuildDrawLists(Engine& engine, DrawLists& lists) {
  lists.Clear();
  auto& assets = engine.System<render::RenderAssets>();
  lists.screenWidth = engine.screen.width;
  lists.screenHeight = engine.screen.height;

  const SceneGraphics* g = engine.GetSystem<SceneGraphics>();
  if (const OutlineRenderer* o = nullptr; g != nullptr) {
    for (const OutlineRenderer* candidate : g->outlineRenderers)
      if (candidate->isActiveAndEnabled()) {
        o = candidate;
        break;
      }
    if (o != nullptr && o->dilationPasses > 0 && o->dilationShift > 0) {
      lists.outline = true;
      lists.outlinePasses = o->dilationPasses;
      lists.outlineShift = o->dilationShift;
    }
  }

  lists.lightDirection = kDefaultLightDirection;
  lists.lightColor = Color(1, 1, 1, 1);
  lists.ambient = lists.groundAmbient = Color(0.35f, 0.35f, 0.4f, 1);
  lists.fillColor = Color(0, 0, 0, 1);
  lists.fillDirection = Vec3(0, -1, 0);
  const Light* key = nullptr;
  for (const Object* root : engine.roots())
    if ((key = FindLight(*root)) != nullptr) {
      lists.lightDirection = key->direction();
      lists.lightColor = key->color * key->intensity;
      lists.ambient = key->ambient;
      lists.groundAmbient = key->groundAmbient;
      lists.fillColor = key->fillColor;
      const float fill = glm::length(key->fillDirection);
      lists.fillDirection = fill > 1e-6f ? key->fillDirection / fill : Vec3(0, -1, 0);
      break;
    }

  if (Camera* camera = MainCamera(g)) {
    lists.hasCamera = true;
    lists.view = camera->viewMatrix();
    lists.projection = camera->projectionMatrix();
    const Transform& t = camera->transform();
    lists.cameraPosition = t.position();
    lists.cameraRight = t.right();
    lists.cameraUp = t.up();
    lists.cameraForward = t.forward();
    lists.clearColor = camera->clearColor;
    AddMeshes(*g, *camera, assets, lists);
    AddParticles(engine, *camera, lists);
    if (key != nullptr && key->shadows && key->shadowStrength > 0) {
      FitShadow(lists);
      lists.shadowStrength = std::min(key->shadowStrength, 1.0f);
      lists.shadowSoftness = std::max(key->shadowSoftness, 0.0f);
    }
  }

  if (const UiSystem* ui = engine.GetSystem<UiSystem>()) {
    auto layOut = [&] {
      ui->ForEachGraphic([&](Graphic& graphic) {
        if (!graphic.object().IsAlive()) return;
        if (auto* image = dynamic_cast<const Image*>(&graphic))
          render::AppendImageQuads(*image, assets, lists);
        else if (auto* text = dynamic_cast<const Text*>(&graphic))
          render::AppendTextQuads(*text, assets, lists);
      });
    };
    const int generation = assets.glyphs().generation();
    layOut();
    if (assets.glyphs().generation() != generation) {
      // The atlas grew on the way: glyphs laid out before that point the old coordinates.
      lists.ui.clear();
      layOut();
    }
  }
}

}  // namespace zem
