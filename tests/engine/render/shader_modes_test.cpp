// Shader modes and the GLSL that names them, without GL.
#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "engine/render/shader_modes.hpp"

namespace zem::test {
namespace {

using render::MeshMode;
using render::QuadMode;

TEST(ShaderModes, DefinesNameEveryValue) {
  struct Case {
    const char* name;
    int value;
  };
  const Case cases[] = {
      {"MESH_MODE_UNLIT", int(MeshMode::Unlit)},          {"MESH_MODE_LIT", int(MeshMode::Lit)},
      {"MESH_MODE_GRADIENT", int(MeshMode::Gradient)},    {"MESH_MODE_MASK", int(MeshMode::Mask)},
      {"QUAD_MODE_TEXTURED", int(QuadMode::Textured)},    {"QUAD_MODE_ROUNDED", int(QuadMode::Rounded)},
      {"QUAD_MODE_ELLIPSE", int(QuadMode::Ellipse)},      {"QUAD_MODE_GLYPH", int(QuadMode::Glyph)},
      {"QUAD_MODE_BOLD_GLYPH", int(QuadMode::BoldGlyph)}, {"QUAD_MODE_DOT", int(QuadMode::Dot)},
  };
  const std::string defines = render::ShaderModeDefines();
  for (const Case& c : cases) {
    // The closing newline is part of the search, so a value of 1 cannot be matched by a line that
    // defines 10.
    const std::string line = std::string("#define ") + c.name + " " + std::to_string(c.value) + "\n";
    const auto at = defines.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    // The text must also begin a line: at offset 0 or straight after a newline, not in the middle
    // of other text.
    EXPECT_TRUE(at == 0 || defines[at - 1] == '\n') << line << "starts a line";
  }
  // The search above finds missing names; this count finds extra ones. A define added without a
  // row in the table makes the two numbers differ.
  std::size_t lines = 0;
  for (char ch : defines) lines += ch == '\n';
  EXPECT_EQ(lines, std::size(cases)) << "one line per value, nothing else:\n" << defines;
}

TEST(ShaderModes, QuadModeFollowsKindShapeWeightAndTexture) {
  using Kind = DrawLists::QuadKind;
  using Shape = DrawLists::QuadShape;
  const Texture picture(2, 2);
  // The reference is made from the address of a local, so picture is declared first and outlives
  // it. The default-constructed one stands for no texture.
  const TextureRef textured(&picture), plain;
  struct Case {
    const char* what;
    Kind kind;
    Shape shape;
    bool bold;
    TextureRef texture;
    QuadMode mode;
  };
  // With no texture the kind decides: a particle becomes a Dot, while a plain rectangular image
  // still uses Textured. Bold matters here only for glyphs.
  const Case cases[] = {
      {"untextured particle", Kind::Particle, Shape::Rect, false, plain, QuadMode::Dot},
      {"textured particle", Kind::Particle, Shape::Rect, false, textured, QuadMode::Textured},
      {"plain image", Kind::Image, Shape::Rect, false, plain, QuadMode::Textured},
      {"picture", Kind::Image, Shape::Rect, false, textured, QuadMode::Textured},
      {"rounded image", Kind::Image, Shape::Rounded, false, plain, QuadMode::Rounded},
      {"circle image", Kind::Image, Shape::Ellipse, false, plain, QuadMode::Ellipse},
      {"glyph", Kind::Glyph, Shape::Rect, false, textured, QuadMode::Glyph},
      {"bold glyph", Kind::Glyph, Shape::Rect, true, textured, QuadMode::BoldGlyph},
  };
  for (const Case& c : cases) {
    // A fresh quad for each case, so nothing carries over from the row before.
    DrawLists::Quad q{};
    q.kind = c.kind;
    q.shape = c.shape;
    q.bold = c.bold;
    q.texture = c.texture;
    EXPECT_EQ(render::QuadModeOf(q), c.mode) << c.what;
  }
}

TEST(ShaderModes, MeshModeIsGradientOverLitOverUnlit) {
  struct Case {
    bool gradient, lit;
    MeshMode mode;
  };
  // All four combinations are listed. The row with both flags set shows the precedence: gradient
  // wins and lit is ignored.
  for (Case c : {Case{false, false, MeshMode::Unlit}, Case{false, true, MeshMode::Lit},
                 Case{true, true, MeshMode::Gradient}, Case{true, false, MeshMode::Gradient}}) {
    DrawLists::Mesh m{};
    m.gradient = c.gradient;
    m.lit = c.lit;
    EXPECT_EQ(render::MeshModeOf(m), c.mode) << "gradient " << c.gradient << " lit " << c.lit;
  }
}

}  // namespace
}  // namespace zem::test
