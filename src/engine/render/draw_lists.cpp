#include <algorithm>
#include <cmath>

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

float MaxScale(const Mat4& m) {
  float sx = glm::dot(Vec3(m[0]), Vec3(m[0]));
  float sy = glm::dot(Vec3(m[1]), Vec3(m[1]));
  float sz = glm::dot(Vec3(m[2]), Vec3(m[2]));
  return std::sqrt(std::max({sx, sy, sz}));
}

void AddMeshes(const SceneGraphics& g, const Camera& camera, render::RenderAssets& assets, DrawLists& lists) {
  const Frustum frustum(lists.projection * lists.view);
  const Vec3 forward = camera.transform().forward();
  for (MeshRenderer* r : g.renderers) {
    if (!Drawn(*r)) continue;
    const Mat4& model = r->transform().localToWorld();
    const Vec3 centre(model[3]);
    if (frustum.Outside(centre, render::BoundingRadius(r->mesh) * MaxScale(model))) continue;
    const Material& mat = r->material;
    DrawLists::Mesh m{};
    m.renderer = r;
    m.model = model;
    m.color = mat.color;
    m.mesh = r->mesh;
    m.gradient = mat.gradient;
    m.lit = mat.lit && !mat.gradient;
    m.transparent = mat.transparent;
    m.gradientTop = mat.gradientTop;
    m.gradientBottom = mat.gradientBottom;
    std::shared_ptr<Texture> texture = mat.texture;
    if (!texture && !mat.texturePath.empty()) texture = assets.File(mat.texturePath);
    m.texture = lists.UseTexture(texture);
    if (lists.outline && r->castOutline) {
      if (const Outline* o = OutlineOf(r->object())) {
        m.outlined = true;
        m.outlineColor = o->color;
      }
    }
    m.depth = glm::dot(centre - lists.cameraPosition, forward);
    (m.transparent ? lists.transparent : lists.opaque).push_back(m);
  }
  std::stable_sort(lists.opaque.begin(), lists.opaque.end(),
                   [](const DrawLists::Mesh& a, const DrawLists::Mesh& b) { return a.depth < b.depth; });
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

}  // namespace

TextureRef DrawLists::UseTexture(const std::shared_ptr<Texture>& texture) {
  if (!texture) return {};
  // Recently added textures are the likeliest to repeat (a text's glyph runs, a room's parts).
  if (std::find(textures.rbegin(), textures.rend(), texture) == textures.rend()) textures.push_back(texture);
  return TextureRef(texture.get());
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
  lists.ambient = Color(0.35f, 0.35f, 0.4f, 1);
  for (const Object* root : engine.roots())
    if (const Light* light = FindLight(*root)) {
      lists.lightDirection = light->direction();
      lists.lightColor = light->color * light->intensity;
      lists.ambient = light->ambient;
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
    lists.clearColor = camera->clearColor;
    AddMeshes(*g, *camera, assets, lists);
    AddParticles(engine, *camera, lists);
  }

  if (const UiSystem* ui = engine.GetSystem<UiSystem>()) {
    ui->ForEachGraphic([&](Graphic& graphic) {
      if (!graphic.object().IsAlive()) return;
      if (auto* image = dynamic_cast<const Image*>(&graphic))
        render::AppendImageQuads(*image, assets, lists);
      else if (auto* text = dynamic_cast<const Text*>(&graphic))
        render::AppendTextQuads(*text, assets, lists);
    });
  }
}

}  // namespace zem
