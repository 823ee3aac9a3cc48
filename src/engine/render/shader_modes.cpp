/*
 * Picks the integer mode a mesh or quad entry is drawn with and prints the same integers as GLSL
 * defines. One name table per enum is checked at compile time against the enum's order and then
 * walked by ShaderModeDefines. MeshModeOf and QuadModeOf depend only on the entry they are given,
 * and no state is kept between calls.
 */
#include "engine/render/shader_modes.hpp"

#include <cstddef>

namespace zem::render {

namespace {

template <typename Mode>
struct ModeName {
  Mode mode;
  const char* name;
};

constexpr ModeName<MeshMode> kMeshModes[] = {
    {MeshMode::Unlit, "MESH_MODE_UNLIT"},
    {MeshMode::Lit, "MESH_MODE_LIT"},
    {MeshMode::Gradient, "MESH_MODE_GRADIENT"},
    {MeshMode::Mask, "MESH_MODE_MASK"},
};

constexpr ModeName<QuadMode> kQuadModes[] = {
    {QuadMode::Textured, "QUAD_MODE_TEXTURED"},    {QuadMode::Rounded, "QUAD_MODE_ROUNDED"},
    {QuadMode::Ellipse, "QUAD_MODE_ELLIPSE"},      {QuadMode::Glyph, "QUAD_MODE_GLYPH"},
    {QuadMode::BoldGlyph, "QUAD_MODE_BOLD_GLYPH"}, {QuadMode::Dot, "QUAD_MODE_DOT"},
};

// The table names every value from 0 up to the enum's last, in order, once.
template <typename Mode, std::size_t N>
constexpr bool Complete(const ModeName<Mode> (&names)[N], Mode last) {
  // If the Ellipse row were dropped, Glyph (3) would sit at index 2 and fail here.
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(names[i].mode) != i) return false;
  // The loop alone would pass a table that stops early, such as kQuadModes without Dot.
  return names[N - 1].mode == last;
}
// The last value is named by hand, so an enumerator added after it must also replace it here.
static_assert(Complete(kMeshModes, MeshMode::Mask), "kMeshModes must list every MeshMode in order");
static_assert(Complete(kQuadModes, QuadMode::Dot), "kQuadModes must list every QuadMode in order");

template <typename Mode, std::size_t N>
void AppendDefines(std::string& out, const ModeName<Mode> (&names)[N]) {
  for (const ModeName<Mode>& n : names)
    out += std::string("#define ") + n.name + " " + std::to_string(static_cast<int>(n.mode)) + "\n";
}

}  // namespace

MeshMode MeshModeOf(const DrawLists::Mesh& mesh) {
  if (mesh.gradient) return MeshMode::Gradient;
  return mesh.lit ? MeshMode::Lit : MeshMode::Unlit;
}

QuadMode QuadModeOf(const DrawLists::Quad& quad) {
  // Tested before the shape, which LayoutText leaves at its default for glyphs.
  if (quad.kind == DrawLists::QuadKind::Glyph) return quad.bold ? QuadMode::BoldGlyph : QuadMode::Glyph;
  if (quad.kind == DrawLists::QuadKind::Particle && !quad.texture) return QuadMode::Dot;
  switch (quad.shape) {
    case DrawLists::QuadShape::Rounded:
      return QuadMode::Rounded;
    case DrawLists::QuadShape::Ellipse:
      return QuadMode::Ellipse;
    case DrawLists::QuadShape::Rect:
      break;
  }
  return QuadMode::Textured;
}

std::string ShaderModeDefines() {
  std::string out;
  AppendDefines(out, kMeshModes);
  AppendDefines(out, kQuadModes);
  return out;
}

}  // namespace zem::render
