#pragma once
// VerticalLayoutGroup: stacks the active children of its object from the top of its rect
// down, in child order, each as tall as its own rect and spaced by `spacing` canvas units,
// starting `paddingTop` below the top. A child keeps its horizontal anchors, pivot and
// position; its vertical anchors and pivot are set to the top. Children are placed when the
// group is enabled, on Arrange, and every frame (so a child added or shown by code takes its
// place before the next picture).
#include "engine/core/component.hpp"

namespace zem {

class VerticalLayoutGroup : public Component {
 public:
  ZEM_COMPONENT(VerticalLayoutGroup);
  float spacing = 0;     // canvas units between two children
  float paddingTop = 0;  // canvas units above the first child

  // Places the children now.
  void Arrange();
  void OnEnable() override { Arrange(); }
  void OnFrame() override { Arrange(); }
};

}  // namespace zem
