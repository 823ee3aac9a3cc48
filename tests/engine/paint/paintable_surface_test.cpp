/*
 * Tests how dirt textures are made, shared and counted, before any brush geometry comes into it.
 * The plain tests call GenerateDirtTexture directly; the fixture tests reach it through an engine,
 * where DirtTextures keeps one texture for each set of fields and a PaintableSurface pairs that
 * unpainted reference with its own paintable copy. ChangedTexelCounter compares the two: its total
 * comes from the reference and its count from the texels painted away from it. Two orders matter
 * below: paint types are registered before scene text is loaded, and Recount follows a change of
 * threshold.
 */
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine_build.hpp"
#include "engine/core/log.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/data/template_library.hpp"
#include "engine/paint/paint_types.hpp"
#include "paint_fixture.hpp"

namespace zem::test {
namespace {

// Searches the captured lines for a substring and does not tell which step logged it. A test that
// sets up several objects therefore needs text that belongs to one message.
bool LogContains(const std::string& part) {
  for (const std::string& line : Log::CapturedTexts())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// Starts at byte 3 and steps by 4, so it reads the alpha of each RGBA texel. An alpha of 1 already
// counts as dirty here, unlike in ChangedTexelCounter, which has a threshold.
int DirtyTexels(const Texture& t) {
  int n = 0;
  for (std::size_t i = 3; i < t.pixels().size(); i += 4) n += t.pixels()[i] != 0;
  return n;
}

TEST(DirtTexture, IsReproducibleForASeed) {
  Texture a = GenerateDirtTexture(64, 48, 5, {0.4f, 0.3f, 0.2f, 0.9f}, 0.5f);
  Texture b = GenerateDirtTexture(64, 48, 5, {0.4f, 0.3f, 0.2f, 0.9f}, 0.5f);
  Texture c = GenerateDirtTexture(64, 48, 6, {0.4f, 0.3f, 0.2f, 0.9f}, 0.5f);
  ASSERT_EQ(a.width(), 64);
  ASSERT_EQ(a.height(), 48);
  EXPECT_EQ(a.pixels(), b.pixels());
  EXPECT_NE(a.pixels(), c.pixels());
  // Not a flat fill: the dirt has shading.
  std::vector<std::uint8_t> alphas;
  // Clean texels are left out, because at half coverage their zero alpha would make the smallest
  // and largest values differ even for a flat fill.
  for (std::size_t i = 3; i < a.pixels().size(); i += 4)
    if (a.pixels()[i]) alphas.push_back(a.pixels()[i]);
  // Must stop the test here: on an empty vector min_element returns end(), which may not be
  // dereferenced below.
  ASSERT_FALSE(alphas.empty());
  EXPECT_NE(*std::min_element(alphas.begin(), alphas.end()), *std::max_element(alphas.begin(), alphas.end()));
}

TEST(DirtTexture, CoversExactlyTheRequestedShare) {
  const float nan = std::nanf("");
  // The counts are the coverage times 64 × 48 = 3072 texels, rounded: 0.1 gives 307.2, so 307.
  // Coverage outside 0 to 1 is clamped, and NaN counts as no dirt.
  struct {
    float coverage;
    int dirty;
  } cases[] = {{0.0f, 0}, {0.1f, 307}, {0.5f, 1536}, {1.0f, 3072}, {-2.0f, 0}, {7.0f, 3072}, {nan, 0}};
  for (const auto& c : cases) {
    Texture t = GenerateDirtTexture(64, 48, 11, {0.5f, 0.4f, 0.3f, 0.9f}, c.coverage);
    EXPECT_EQ(DirtyTexels(t), c.dirty) << "coverage " << c.coverage;
    for (std::size_t i = 3; i < t.pixels().size(); i += 4) {
      std::uint8_t alpha = t.pixels()[i];
      // The upper bound follows from the colour's alpha: 0.9 × 255 = 229.5, rounded to 230. The
      // cast makes a failure print a number, since a uint8_t would be streamed as a character.
      ASSERT_TRUE(alpha == 0 || (alpha >= 160 && alpha <= 230)) << int(alpha);
    }
  }
  // A zero width gives an empty texture instead of a failure, even with full coverage.
  EXPECT_EQ(GenerateDirtTexture(0, 10, 1, {1, 1, 1, 1}, 1).width(), 0);
}

// Soft edges: the share stays exact, dirt next to clean texels is faint, and with a border the
// dirt keeps away from the texture's straight edges.
TEST(DirtTexture, SoftAndIrregularEdges) {
  const int w = 96, h = 72;
  for (DirtEdges edges : {DirtEdges{0.15f, 0}, DirtEdges{0, 0.35f}, DirtEdges{0.15f, 0.35f}}) {
    SCOPED_TRACE(testing::Message() << "softness " << edges.softness << ", border " << edges.border);
    Texture t = GenerateDirtTexture(w, h, 11, {0.5f, 0.4f, 0.3f, 0.9f}, 0.6f, edges);
    // 96 × 72 is 6912 texels, and 0.6 of that is 4147.2, so 4147 must be dirty. Softening may
    // lower an alpha but never to zero, or the share would fall short.
    EXPECT_EQ(DirtyTexels(t), int(std::lround(0.6 * w * h)));
    EXPECT_EQ(t.pixels(), GenerateDirtTexture(w, h, 11, {0.5f, 0.4f, 0.3f, 0.9f}, 0.6f, edges).pixels());
    auto alpha = [&](int x, int y) { return int(t.texel(x, y)[3]); };
    // Dirty texels beside a clean one, and dirty texels with no clean one within 3 texels.
    double edgeSum = 0, innerSum = 0;
    int edgeCount = 0, innerCount = 0, ring = 0, ringDirty = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1) ++ring, ringDirty += alpha(x, y) > 0;
        if (alpha(x, y) == 0) continue;
        // 99 means no clean texel was found in the 7 × 7 window; any value above 3 would do.
        int nearest = 99;
        for (int dy = -3; dy <= 3; ++dy)
          for (int dx = -3; dx <= 3; ++dx) {
            const int xx = x + dx, yy = y + dy;
            // Neighbours off the texture are skipped, so lying at its border does not make a texel
            // an edge texel. The texel itself is skipped too, being dirty, so nearest is at least
            // 1.
            if (xx < 0 || yy < 0 || xx >= w || yy >= h || alpha(xx, yy) > 0) continue;
            // Distance is the larger of the two offsets, so a diagonal neighbour is also at
            // distance 1. Texels at distance 2 or 3 go into neither average, which keeps the
            // half-faded band out of the comparison.
            nearest = std::min(nearest, std::max(std::abs(dx), std::abs(dy)));
          }
        if (nearest == 1) edgeSum += alpha(x, y), ++edgeCount;
        if (nearest > 3) innerSum += alpha(x, y), ++innerCount;
      }
    // Both counts are divisors below, so an empty group has to end the test first.
    ASSERT_GT(edgeCount, 0);
    ASSERT_GT(innerCount, 0);
    if (edges.softness > 0) {
      EXPECT_LT(edgeSum / edgeCount, 0.5 * innerSum / innerCount) << "a soft edge";
    }
    if (edges.border > 0) {
      // The ring has 2 × 96 + 2 × 72 - 4 = 332 texels and 332 / 20 is 16 in whole numbers, so at
      // most 15 may be dirty although 60% of the whole texture is.
      EXPECT_LT(ringDirty, ring / 20) << "the texture's own edge stays almost clean";
    }
  }
}

// The generated texels are pinned: the rooms' dirt, the wash counts and the stage pictures
// all follow from them, so a faster or reordered generator must give the very same bytes.
TEST(DirtTexture, GivesTheSameTexelsAsItAlwaysHas) {
  struct {
    int w, h;
    std::uint32_t seed;
    float coverage;
    DirtEdges edges;
    std::uint64_t hash;
  } cases[] = {
      {200, 140, 47, 0.72f, {0.15f, 0.35f}, 17912876454181935472ull},  // a room's patch
      {160, 120, 59, 0.72f, {0.15f, 0.35f}, 16438130049354304210ull},
      {64, 48, 5, 0.5f, {}, 12401986244846653949ull},          // hard edges, no border
      {96, 72, 11, 0.6f, {0, 0.35f}, 9582979686874203646ull},  // a border only
      {300, 7, 3, 1.0f, {0.15f, 0}, 4981825046541311372ull},   // wide and thin, all dirty
      {1, 1, 9, 0.5f, {0.15f, 0.35f}, 16999810333947747030ull},
  };
  for (const auto& c : cases) {
    const Texture t = GenerateDirtTexture(c.w, c.h, c.seed, {0.42f, 0.46f, 0.49f, 0.9f}, c.coverage, c.edges);
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    // The product is meant to wrap at 64 bits, which unsigned arithmetic defines. Byte order
    // matters to the result, but the width and height are not hashed.
    for (std::uint8_t b : t.pixels()) hash = (hash ^ b) * 1099511628211ull;
    EXPECT_EQ(hash, c.hash) << c.w << "x" << c.h << " seed " << c.seed;
  }
}

TEST_F(PaintTest, SurfacesWithTheSameSeedStartAlike) {
  PatchSpec desc;
  desc.coverage = 0.4f;
  Patch a = MakePatch(desc, "A");
  Patch b = MakePatch(desc, "B");
  desc.seed = 8;
  Patch c = MakePatch(desc, "C");
  EXPECT_EQ(a.surface->texture().pixels(), b.surface->texture().pixels());
  EXPECT_NE(a.surface->texture().pixels(), c.surface->texture().pixels());
  EXPECT_EQ(a.surface->reference().pixels(), a.surface->texture().pixels());
  EXPECT_EQ(a.counter->total(), b.counter->total());
  // The renderer draws the very texture painters write into, blended.
  auto* renderer = a.object->GetComponent<MeshRenderer>();
  EXPECT_EQ(renderer->material.texture, a.surface->sharedTexture());
  EXPECT_TRUE(renderer->material.transparent);
}

// A surface made again with the same fields (a level rebuilt from its template) takes the dirt
// made the first time, never what an earlier surface painted on its own copy.
TEST_F(PaintTest, DirtIsMadeOncePerFieldsAndEachSurfacePaintsItsOwnCopy) {
  PatchSpec desc;
  desc.coverage = 0.4f;
  Patch a = MakePatch(desc, "A");
  // A copy, not a reference, because the stroke below overwrites the surface's own pixels.
  const std::vector<std::uint8_t> fresh = a.surface->texture().pixels();
  MakeBrush(0.3f).PaintOn(*a.surface, HitAt({0, 0, 0}));
  ASSERT_NE(a.surface->texture().pixels(), fresh);
  ASSERT_EQ(a.surface->reference().pixels(), fresh);

  Patch b = MakePatch(desc, "B");
  EXPECT_EQ(b.surface->texture().pixels(), fresh);
  // Compares addresses: both surfaces must hold the one cached texture, not two textures with
  // equal texels.
  EXPECT_EQ(&b.surface->reference(), &a.surface->reference());
  EXPECT_EQ(engine->System<DirtTextures>().size(), 1u);
  desc.seed = 8;
  Patch c = MakePatch(desc, "C");
  EXPECT_NE(&c.surface->reference(), &a.surface->reference());
  EXPECT_EQ(engine->System<DirtTextures>().size(), 2u);
  // Making it again gives the same texels as the first time.
  b.surface->Prepare();
  EXPECT_EQ(b.surface->texture().pixels(), fresh);
}

// Reading a scene's templates begins their surfaces' dirt; the level built later takes it.
TEST_F(PaintTest, TemplatesDirtIsMadeAheadOfTheirLevels) {
  RegisterPaintTypes(data::Registry::Global());
  auto result = data::LoadSceneText(*engine, R"({ "templates": {
      "Room": { "name": "Room", "children": [
          { "name": "Floor", "components": [ { "type": "MeshRenderer", "mesh": "quad" },
              { "type": "PaintableSurface", "width": 40, "height": 30, "seed": 4, "coverage": 0.6,
                "edgeSoftness": 0.15, "edgeBorder": 0.35 } ] },
          { "name": "Wall", "components": [ { "type": "MeshRenderer", "mesh": "quad" },
              { "type": "PaintableSurface", "width": 20, "height": 20, "seed": 5 } ] } ] } } })",
                                    "rooms.json");
  ASSERT_TRUE(result.ok) << result.error;
  auto& made = engine->System<DirtTextures>();
  // Floor and Wall differ in size and seed, so they need one texture each, and both exist before
  // any level has been instantiated.
  EXPECT_EQ(made.size(), 2u);
  const Template* room = engine->System<data::SceneLibrary>().FindTemplate("Room");
  ASSERT_NE(room, nullptr);
  Object* level = data::Instantiate(*engine, *room);
  ASSERT_NE(level, nullptr);
  // Still two: the fields read from the template must match those of the built surfaces exactly,
  // or building the level would add further entries.
  EXPECT_EQ(made.size(), 2u);
  const PaintableSurface* floor = level->Find("Floor")->GetComponent<PaintableSurface>();
  EXPECT_EQ(floor->reference().pixels(),
            GenerateDirtTexture(40, 30, 4, floor->dirtColor, 0.6f, DirtEdges{0.15f, 0.35f}).pixels());
  // Wall sets neither coverage nor edges, so this also pins the defaults: full coverage and hard
  // edges without a border. Neither surface sets a colour, so Floor's stands for both.
  EXPECT_EQ(level->Find("Wall")->GetComponent<PaintableSurface>()->reference().pixels(),
            GenerateDirtTexture(20, 20, 5, floor->dirtColor, 1.0f).pixels());
}

// Made ahead off (a window): nothing is begun while the scene is read; each level's dirt is made
// as the level is built, the same texels.
TEST_F(PaintTest, DirtMadeAheadOffIsMadeWhenTheLevelIsBuilt) {
  RegisterPaintTypes(data::Registry::Global());
  auto& made = engine->System<DirtTextures>();
  // Has to come before the load, as reading the templates is what would begin the dirt.
  made.SetMakeAhead(false);
  auto result = data::LoadSceneText(*engine, R"({ "templates": {
      "Room": { "name": "Room", "children": [
          { "name": "Floor", "components": [ { "type": "MeshRenderer", "mesh": "quad" },
              { "type": "PaintableSurface", "width": 40, "height": 30, "seed": 4 } ] } ] } } })",
                                    "rooms.json");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(made.size(), 0u) << "nothing made while the scene was read";
  const Template* room = engine->System<data::SceneLibrary>().FindTemplate("Room");
  ASSERT_NE(room, nullptr);
  Object* level = data::Instantiate(*engine, *room);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(made.size(), 1u);
  const PaintableSurface* floor = level->Find("Floor")->GetComponent<PaintableSurface>();
  EXPECT_EQ(floor->reference().pixels(), GenerateDirtTexture(40, 30, 4, floor->dirtColor, 1.0f).pixels());
}

// Many levels' dirt: the textures no surface holds go once there are more than the cache keeps.
TEST_F(PaintTest, DirtNoSurfaceHoldsIsLetGo) {
  auto& cache = engine->System<DirtTextures>();
  std::shared_ptr<const Texture> held = cache.Get({8, 8, 1, {1, 1, 1, 1}, 0.5f, {}});
  // Starts at seed 2 so that the held texture is never asked for again. The returned pointers are
  // dropped at once, which leaves these textures with no holder outside the cache.
  for (std::uint32_t seed = 2; seed < 2 + 3 * DirtTextures::kKeep; ++seed)
    cache.Get({8, 8, seed, {1, 1, 1, 1}, 0.5f, {}});
  EXPECT_LE(cache.size(), DirtTextures::kKeep + 1);
  // A pointer comparison: the oldest entry survived because it was held, and was not made afresh
  // with the same texels.
  EXPECT_EQ(cache.Get({8, 8, 1, {1, 1, 1, 1}, 0.5f, {}}), held);
}

// A 40×20 patch: columns 0..19 clean (alpha 0), 20..23 faint (alpha 20, under the threshold),
// 24..39 dirty.
class HalfCleanPatch : public PaintTest {
 protected:
  // The base set-up runs first because the engine and dataDir come from it. A failed ASSERT in
  // here keeps the test body from running on a half-made patch.
  void SetUp() override {
    PaintTest::SetUp();
    std::vector<std::uint8_t> rgba(40 * 20 * 4);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) {
        std::uint8_t* t = &rgba[(y * 40 + x) * 4];
        t[0] = 100, t[1] = 80, t[2] = 60;
        t[3] = x < 20 ? 0 : x < 24 ? 20 : 200;
      }
    path = (dataDir / "half.png").string();
    // The last argument is the row stride in bytes, 40 texels of 4 bytes. stb returns 0 when it
    // cannot write the file.
    ASSERT_NE(stbi_write_png(path.c_str(), 40, 20, 4, rgba.data(), 40 * 4), 0);
    PatchSpec desc;
    desc.texturePath = path;
    desc.scale = {2, 1, 1};  // texels 0.05 world units square
    p = MakePatch(desc);
  }
  std::string path;
  Patch p;
};

TEST_F(HalfCleanPatch, CountsOnlyTheDirtyHalf) {
  ASSERT_EQ(p.surface->texture().width(), 40);
  EXPECT_EQ(p.counter->total(), 16 * 20);
  EXPECT_EQ(p.counter->count(), 0);

  // The quad spans x from -1 to 1, so column 20 begins at 0 and column 24 at 0.2. Radius 0.2
  // around -0.5 reaches from -0.7 to -0.3, well inside the clean columns.
  SpherePainter& brush = MakeBrush(0.2f);
  // Over the clean half (x from -1 to 0): erasing transparent texels changes nothing.
  EXPECT_EQ(brush.PaintOn(*p.surface, HitAt({-0.5f, 0, 0})), 0);
  // Over the faint strip (x from 0 to 0.2) with colour: texels change, none is counted.
  SpherePainter& tint = MakeBrush(0.09f, PaintBlend::Paint);
  // Radius 0.09 around 0.1 stays between 0.01 and 0.19, inside the strip. These texels change a
  // lot, yet stay uncounted because dirtiness is judged by the reference alpha, not the painted
  // one.
  tint.color = {0, 0, 1, 1};
  EXPECT_GT(tint.PaintOn(*p.surface, HitAt({0.1f, 0, 0})), 0);
  EXPECT_EQ(p.counter->count(), 0);
  // Over the dirty half only.
  int changed = brush.PaintOn(*p.surface, HitAt({0.6f, 0, 0}));
  EXPECT_GT(changed, 0);
  EXPECT_EQ(p.counter->count(), changed);
  EXPECT_LT(p.counter->count(), p.counter->total());

  // The farthest corner is about 1.12 from the centre, so this reaches the whole patch. Clean and
  // faint texels are in reach too, but may not push the count past the total.
  brush.radius = 3;
  brush.PaintOn(*p.surface, HitAt({0, 0, 0}));
  EXPECT_EQ(p.counter->count(), p.counter->total());
}

TEST_F(HalfCleanPatch, ThresholdDecidesWhatCountsAsDirtyAndChanged) {
  struct {
    float threshold;
    // A texel is dirty when its alpha is above the threshold × 255, rounded down: 0.05 gives 12,
    // which alpha 20 passes, while 0.1 gives 25, which it does not. 0.9 gives 229, above even 200.
    // A negative threshold acts like 0, and alpha 0 still stays clean.
    int total;
  } cases[] = {{0.0f, 20 * 20}, {0.05f, 20 * 20}, {0.1f, 16 * 20}, {0.9f, 0}, {1.0f, 0}, {-1.0f, 20 * 20}};
  for (const auto& c : cases) {
    p.counter->threshold = c.threshold;
    p.counter->Recount();
    EXPECT_EQ(p.counter->total(), c.total) << c.threshold;
    EXPECT_EQ(p.counter->count(), 0) << c.threshold;
  }
  // A change of 10/255 is under a threshold of 0.1 and over one of 0.02.
  SpherePainter& brush = MakeBrush(3.0f, PaintBlend::Paint);
  // Against the dirty columns' 100, 80, 60, 200 only red moves, by 10. That is within the limit of
  // 25 for threshold 0.1 but beyond the 5 for 0.02.
  brush.color = {110 / 255.0f, 80 / 255.0f, 60 / 255.0f, 200 / 255.0f};
  p.counter->threshold = 0.1f;
  p.counter->Recount();
  brush.PaintOn(*p.surface, HitAt({0, 0, 0}));
  EXPECT_EQ(p.counter->count(), 0);
  p.counter->threshold = 0.02f;  // now the faint strip counts too, and it was painted over
  p.counter->Recount();
  EXPECT_EQ(p.counter->total(), 20 * 20);
  EXPECT_EQ(p.counter->count(), 20 * 20);
}

TEST_F(PaintTest, UnreadableTextureFallsBackToGeneratedDirt) {
  PatchSpec desc;
  desc.texturePath = (dataDir / "missing.png").string();
  desc.width = 24;
  desc.height = 12;
  Patch p = MakePatch(desc);
  EXPECT_TRUE(LogContains("missing.png")) << "the error names the file";
  EXPECT_EQ(p.surface->texture().width(), 24);
  EXPECT_EQ(p.surface->texture().pixels(), GenerateDirtTexture(24, 12, desc.seed, p.surface->dirtColor, 1).pixels());
  EXPECT_GT(p.counter->total(), 0);
  // Preparing again still reports failure while the file is missing, even though the surface has
  // usable generated dirt.
  EXPECT_FALSE(p.surface->Prepare());
}

TEST_F(PaintTest, BadSurfaceSetupIsReportedAndSurvived) {
  PatchSpec tiny;
  tiny.width = -5;
  tiny.height = 100000;
  Patch a = MakePatch(tiny, "Tiny");
  EXPECT_EQ(a.surface->texture().width(), 1);
  EXPECT_EQ(a.surface->texture().height(), PaintableSurface::kMaxSize);
  EXPECT_TRUE(LogContains("width -5 is outside"));
  EXPECT_TRUE(a.surface->paintable());

  PatchSpec cube;
  cube.mesh = MeshKind::Cube;
  Patch b = MakePatch(cube, "Cube");
  EXPECT_TRUE(LogContains("must be a quad or a plane"));
  EXPECT_FALSE(b.surface->paintable());
  EXPECT_GT(b.counter->total(), 0);  // counting still works
  SpherePainter& brush = MakeBrush(5.0f);
  // The brush would cover the whole cube, so the zero comes from the surface not being paintable,
  // not from a miss.
  EXPECT_EQ(brush.PaintOn(*b.surface, HitAt({0, 0, 0})), 0);

  // Created unbuilt so that the surface is already attached when Build runs, with no MeshRenderer
  // beside it.
  Object& bare = zem::detail::EngineBuild::CreateUnbuilt(*engine, "Bare");
  auto& surface = bare.AddComponent<PaintableSurface>();
  zem::detail::EngineBuild::Build(*engine, bare);
  EXPECT_TRUE(LogContains("has no MeshRenderer"));
  EXPECT_TRUE(surface.prepared());
  EXPECT_FALSE(surface.paintable());
  // Neither the cube nor the bare object may be listed here, even though both surfaces were
  // prepared.
  for (PaintableSurface* s : engine->System<PaintSurfaces>().surfaces) EXPECT_TRUE(s->paintable());
}

TEST_F(PaintTest, CounterFindsASurfaceAddedAfterIt) {
  Object& late = engine->CreateObject("Late");
  late.AddComponent<MeshRenderer>().mesh = MeshKind::Quad;
  // Added before the surface on purpose: the counter must pick up a surface that arrives later
  // instead of settling for none.
  auto& counter = late.AddComponent<ChangedTexelCounter>();
  auto& surface = late.AddComponent<PaintableSurface>();
  EXPECT_EQ(counter.surface(), &surface);
  EXPECT_EQ(counter.total(), 256 * 256);

  Object& lonely = engine->CreateObject("Lonely");
  auto& orphan = lonely.AddComponent<ChangedTexelCounter>();
  // The missing surface is looked for in the log only after a step. Late had its surface by then,
  // so its name must not appear.
  Step();
  EXPECT_TRUE(LogContains("no PaintableSurface"));
  EXPECT_FALSE(LogContains("Late"));
  EXPECT_EQ(orphan.total(), 0);
}

TEST_F(PaintTest, SceneDataSetsThePaintFields) {
  RegisterPaintTypes(data::Registry::Global());
  auto result = data::LoadSceneText(*engine, R"({ "objects": [
      { "name": "Dirt", "scale": [16, 1, 1], "components": [
          { "type": "MeshRenderer", "mesh": "quad" },
          { "type": "PaintableSurface", "width": 32, "height": 8, "seed": 3, "dirtColor": "#806040",
            "coverage": 0.5 },
          { "type": "ChangedTexelCounter", "threshold": 0.2 } ] },
      { "name": "Brush", "components": [
          { "type": "SpherePainter", "radius": 0.25, "hardness": 0.5, "opacity": 0.7, "blend": "paint",
            "color": [1, 0, 0] } ] } ] })",
                                    "paint.json");
  ASSERT_TRUE(result.ok) << result.error;
  auto* surface = engine->Find("Dirt")->GetComponent<PaintableSurface>();
  auto* counter = engine->Find("Dirt")->GetComponent<ChangedTexelCounter>();
  auto* painter = engine->Find("Brush")->GetComponent<SpherePainter>();
  EXPECT_EQ(surface->texture().width(), 32);
  EXPECT_EQ(surface->seed, 3u);
  EXPECT_NEAR(surface->dirtColor.x, 128 / 255.0f, 1e-3f);
  // Half of 32 × 8 = 256 texels.
  EXPECT_EQ(counter->total(), 128);
  EXPECT_FLOAT_EQ(counter->threshold, 0.2f);
  EXPECT_FLOAT_EQ(painter->radius, 0.25f);
  EXPECT_FLOAT_EQ(painter->hardness, 0.5f);
  EXPECT_FLOAT_EQ(painter->opacity, 0.7f);
  EXPECT_EQ(painter->blend, PaintBlend::Paint);
  // The scene gives three numbers, so alpha is filled in as 1.
  EXPECT_EQ(painter->color, Color(1, 0, 0, 1));

  auto bad = data::LoadSceneText(*engine, R"({ "objects": [ { "name": "B", "components": [
      { "type": "SpherePainter", "blend": "scrub" } ] } ] })",
                                 "bad.json");
  EXPECT_FALSE(bad.ok);
  // An unknown blend word fails the load, and the error must name both component and field so the
  // scene's writer can find it.
  EXPECT_NE(bad.error.find("SpherePainter.blend"), std::string::npos) << bad.error;
}

}  // namespace
}  // namespace zem::test
