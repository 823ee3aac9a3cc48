#pragma once
// The modes the mesh and quad shaders branch on, and the GLSL that names them. The shaders
// compare integers against names generated here from the enums, so the C++ side and the
// GLSL side cannot disagree on a value. No GL: usable headless.
#include <string>

#include "engine/render/renderer.hpp"

namespace zem::render {

// The mesh program's uMode.
enum class MeshMode {
  Unlit,     // colour times texture
  Lit,       // colour times texture, shaded by the directional light and the ambient
  Gradient,  // the material's vertical gradient over the viewport (no colour, no texture)
  Mask,      // the outline colour, flat (the outline mask pass)
};

// The quad program's per-vertex mode.
enum class QuadMode {
  Textured,   // colour times texture (images, textured particles)
  Rounded,    // colour inside a rounded rect over the full size, antialiased
  Ellipse,    // colour inside the ellipse of the full rect, antialiased
  Glyph,      // colour where the glyph's distance field passes the regular edge
  BoldGlyph,  // as Glyph at a lower edge, so strokes thicken
  Dot,        // colour fading out from the centre (untextured particles)
};

// How a mesh entry is shaded outside the mask pass: gradient over lit over unlit.
MeshMode MeshModeOf(const DrawLists::Mesh& mesh);
// How a quad is drawn: glyphs by weight, an untextured particle as a dot, an image by its
// shape (an unknown shape as Textured).
QuadMode QuadModeOf(const DrawLists::Quad& quad);

// GLSL preprocessor lines naming every mode value, one per line: "#define MESH_MODE_UNLIT 0",
// "#define QUAD_MODE_BOLD_GLYPH 4" and so on (upper-case enum names, words split by "_").
// Both GLSL 3.30 and GLSL ES 3.00 take them after the #version line.
std::string ShaderModeDefines();

}  // namespace zem::render
