#include <gtest/gtest.h>

#include "engine/core/graphics.hpp"
#include "engine/paint/paint.hpp"
#include "game/objects/stage_fixture.hpp"
#include "game/objects/zem_dirty.hpp"
#include "game/objects/zem_help_outline.hpp"

namespace zem::test {
namespace {

class HelpOutlineTest : public StageTest {
 protected:
  // A fully dirty 8 × 8 patch, outlined for the wash stage.
  Object& MakePatch() {
    Object& o = Unbuilt("Stain");
    o.AddComponent<MeshRenderer>().mesh = MeshKind::Plane;
    auto& surface = o.AddComponent<PaintableSurface>();
    surface.width = surface.height = 8;
    o.AddComponent<ChangedTexelCounter>();
    o.AddComponent<Zem_Dirty>();
    o.AddComponent<Outline>();
    o.AddComponent<Zem_HelpOutline>()._STAGE = Stages::wash;
    Build(o);
    return o;
  }
};

// Off from the first frame until its stage, on through it, off again after.
TEST_F(HelpOutlineTest, OnOnlyInItsStage) {
  Object& piece = Unbuilt("Piece");
  auto& outline = piece.AddComponent<Outline>();
  piece.AddComponent<Zem_HelpOutline>()._STAGE = Stages::move;
  Build(piece);
  EXPECT_FALSE(outline.enabled()) << "off as soon as it is created";
  const std::pair<const char*, bool> steps[] = {{"start_trash", false}, {"finish_trash", false}, {"start_move", true},
                                                {"finish_move", false}, {"start_wash", false},   {"start_win", false}};
  for (const auto& [action, on] : steps) {
    Zem_State::DoAction("main", action);
    Step();
    EXPECT_EQ(outline.enabled(), on) << action;
  }
}

// A patch washed down to its target is not shown as left to do.
TEST_F(HelpOutlineTest, AWashedPatchLosesItsOutline) {
  Object& patch = MakePatch();
  auto& outline = *patch.GetComponent<Outline>();
  Zem_State::DoAction("main", "start_wash");
  Step();
  ASSERT_TRUE(outline.enabled());
  auto& surface = *patch.GetComponent<PaintableSurface>();
  surface.texture().pixels().assign(surface.texture().pixels().size(), 0);
  surface.texture().MarkAllChanged();
  patch.GetComponent<ChangedTexelCounter>()->Recount();
  ASSERT_GE(patch.GetComponent<Zem_Dirty>()->GetCurrent(), patch.GetComponent<Zem_Dirty>()->GetTarget());
  Step();
  EXPECT_FALSE(outline.enabled());
}

}  // namespace
}  // namespace zem::test
