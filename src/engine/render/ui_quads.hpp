#pragma once
// UI widgets as quads in screen pixels (origin bottom-left): images with their built-in
// shapes and fill, and text laid out from the glyph atlas.
#include <string>

#include "engine/render/render_assets.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"

namespace zem::render {

// Corner radius of the "rounded" shape: this share of the shorter side, at most
// kRoundedRadiusMax of the screen height (large panels keep modest corners).
inline constexpr float kRoundedRadiusShare = 0.25f;
inline constexpr float kRoundedRadiusMax = 0.03f;

void AppendImageQuads(const Image& image, RenderAssets& assets, DrawLists& lists);
void AppendTextQuads(const Text& text, RenderAssets& assets, DrawLists& lists);

struct TextStyle {
  float pixelSize = 30;
  TextAlign align = TextAlign::Center;
  TextVAlign valign = TextVAlign::Middle;
  bool bold = false;
  bool showEnd = false;  // more lines than the rect is tall: only the last ones that fit
  Color color{1, 1, 1, 1};
};
// Lays out UTF-8 text in a pixel rect: lines break at "\n" and, when a line is wider than
// the rect, at the last space before the overflow (a word wider than the rect breaks where
// it reaches the edge). With showEnd, lines that do not fit the rect's height are left out
// from the top. Appends one glyph-run quad per visible glyph to lists.ui.
void LayoutText(const std::string& utf8, const Rect2& rect, const TextStyle& style, GlyphAtlas& atlas,
                DrawLists& lists);

}  // namespace zem::render
