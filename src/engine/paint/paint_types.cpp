/*
 * Ties the field names of scene data to the members of three paint components, so renaming a
 * string here breaks scenes that use it. The surface also gets a read-ahead hook that passes its
 * fields to MakeDirtAhead, which can start generating dirt before Prepare asks for it.
 */
#include "engine/paint/paint_types.hpp"

#include "engine/paint/paint.hpp"

namespace zem {

void RegisterPaintTypes(data::Registry& registry) {
  // The two edge values live inside the edges struct but are listed as plain fields beside the
  // others.
  registry.Register<PaintableSurface>()
      .Field("texture", &PaintableSurface::texturePath, data::AssetPath)
      .Field("width", &PaintableSurface::width)
      .Field("height", &PaintableSurface::height)
      .Field("seed", &PaintableSurface::seed)
      .Field("dirtColor", &PaintableSurface::dirtColor)
      .Field("coverage", &PaintableSurface::coverage)
      .Nested("edgeSoftness", &PaintableSurface::edges, &DirtEdges::softness)
      .Nested("edgeBorder", &PaintableSurface::edges, &DirtEdges::border)
      .ReadAhead([](Engine& engine, const PaintableSurface& s) { s.MakeDirtAhead(engine); });

  registry.Register<SpherePainter>()
      .Field("radius", &SpherePainter::radius)
      .Field("hardness", &SpherePainter::hardness)
      .Field("opacity", &SpherePainter::opacity)
      .EnumField("blend", &SpherePainter::blend, {{"erase", PaintBlend::Erase}, {"paint", PaintBlend::Paint}})
      .Field("color", &SpherePainter::color);

  registry.Register<ChangedTexelCounter>().Field("threshold", &ChangedTexelCounter::threshold);
}

}  // namespace zem
