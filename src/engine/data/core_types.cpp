/*
 * Ties the JSON keys of scene data to members of the engine's own components. Each Register call
 * opens one type, and the calls chained to it pair a key with a pointer to a member, or through
 * Nested with a member of a struct inside the component. The key strings are the data format:
 * changing one changes what scenes must say, while renaming a C++ member does not.
 */
#include "engine/data/core_types.hpp"

#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"

namespace zem::data {

// Registry::Global() calls this while its own static is still being initialised, so the work has
// to go through the registry parameter. Calling Registry::Global() from here would re-enter that
// initialisation, which is undefined behaviour.
void RegisterCoreTypes(Registry& registry) {
  registry.Register<Camera>()
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("nearClip", &Camera::nearClip)
      .Field("farClip", &Camera::farClip)
      .Field("clearColor", &Camera::clearColor)
      .Field("isMain", &Camera::isMain)
      .Field("designAspect", &Camera::designAspect)
      .Field("maxZoom", &Camera::maxZoom);

  // Keys belong to their type, so "color" here is separate from "color" on MeshRenderer or
  // Outline.
  registry.Register<Light>()
      .Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("ambient", &Light::ambient)
      .Field("groundAmbient", &Light::groundAmbient)
      .Field("fillColor", &Light::fillColor)
      .Field("fillDirection", &Light::fillDirection)
      .Field("shadows", &Light::shadows)
      .Field("shadowStrength", &Light::shadowStrength)
      .Field("shadowSoftness", &Light::shadowSoftness);

  // Nested flattens shape and material: a scene writes "bevel" directly among the MeshRenderer
  // fields, and the value lands in shape.bevel. The keys of both structs therefore share one set
  // of names with the plain fields, and a new key must not repeat one from the other struct.
  // "outline" is a member of the shape, not the Outline component. "texture" is the one key here
  // that differs from its member, texturePath, and it alone is passed with AssetPath.
  registry.Register<MeshRenderer>()
      .EnumField("mesh", &MeshRenderer::mesh,
                 {{"cube", MeshKind::Cube},
                  {"sphere", MeshKind::Sphere},
                  {"cylinder", MeshKind::Cylinder},
                  {"capsule", MeshKind::Capsule},
                  {"quad", MeshKind::Quad},
                  {"plane", MeshKind::Plane},
                  {"roundedBox", MeshKind::RoundedBox},
                  {"lathe", MeshKind::Lathe},
                  {"extrusion", MeshKind::Extrusion},
                  {"blob", MeshKind::Blob}})
      .Nested("size", &MeshRenderer::shape, &MeshShape::size)
      .Nested("bevel", &MeshRenderer::shape, &MeshShape::bevel)
      .Nested("profile", &MeshRenderer::shape, &MeshShape::profile)
      .Nested("outline", &MeshRenderer::shape, &MeshShape::outline)
      .Nested("depth", &MeshRenderer::shape, &MeshShape::depth)
      .Nested("bumps", &MeshRenderer::shape, &MeshShape::bumps)
      .Nested("segments", &MeshRenderer::shape, &MeshShape::segments)
      .Nested("seed", &MeshRenderer::shape, &MeshShape::seed)
      .Nested("turn", &MeshRenderer::shape, &MeshShape::turn)
      .Nested("offset", &MeshRenderer::shape, &MeshShape::offset)
      .Nested("color", &MeshRenderer::material, &Material::color)
      .Nested("texture", &MeshRenderer::material, &Material::texturePath, AssetPath)
      .Nested("lit", &MeshRenderer::material, &Material::lit)
      .Nested("transparent", &MeshRenderer::material, &Material::transparent)
      .Nested("gradient", &MeshRenderer::material, &Material::gradient)
      .Nested("gradientTop", &MeshRenderer::material, &Material::gradientTop)
      .Nested("gradientBottom", &MeshRenderer::material, &Material::gradientBottom)
      .Field("castOutline", &MeshRenderer::castOutline)
      .Field("castShadows", &MeshRenderer::castShadows);

  registry.Register<Outline>().Field("color", &Outline::color);

  registry.Register<OutlineRenderer>()
      .Field("dilationPasses", &OutlineRenderer::dilationPasses)
      .Field("dilationShift", &OutlineRenderer::dilationShift);

  // "seed" is this component's own member, apart from the seed that MeshRenderer keeps in its
  // shape.
  registry.Register<ParticleSystem>()
      .Field("burstCount", &ParticleSystem::burstCount)
      .Field("rate", &ParticleSystem::rate)
      .Field("looping", &ParticleSystem::looping)
      .Field("playOnEnable", &ParticleSystem::playOnEnable)
      .Field("lifetime", &ParticleSystem::lifetime)
      .Field("lifetimeJitter", &ParticleSystem::lifetimeJitter)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("spread", &ParticleSystem::spread)
      .Field("gravity", &ParticleSystem::gravity)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("endSize", &ParticleSystem::endSize)
      .Field("startColor", &ParticleSystem::startColor)
      .Field("endColor", &ParticleSystem::endColor)
      .Field("palette", &ParticleSystem::palette)
      .Field("drag", &ParticleSystem::drag)
      .Field("shapeRadius", &ParticleSystem::shapeRadius)
      .Field("fadeIn", &ParticleSystem::fadeIn)
      .Field("seed", &ParticleSystem::seed);
}

}  // namespace zem::data
