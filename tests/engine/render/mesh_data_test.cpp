/*
 * Checks the geometry that MakeMesh returns, without drawing it. A parameterized test runs over
 * the fixed kinds and checks normals, uv range, winding and bounding radius, and a plain test pins
 * their sizes and uv corners. Kinds built from a MeshShape go through a table that also looks for
 * open edges and feeds in bad parameters. The last test compares the keys that ShapeKey gives to
 * shapes. No state is shared, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "engine/render/mesh_data.hpp"

namespace zem::test {
namespace {

using render::MakeMesh;

class MeshDataTest : public testing::TestWithParam<MeshKind> {};

// Back faces are culled: every triangle must face the way its normals say, or the mesh
// shows its inside. Bounds are used for culling: nothing may stick out of them.
TEST_P(MeshDataTest, TrianglesFaceOutwardsWithinTheBounds) {
  const MeshKind kind = GetParam();
  render::MeshData m = MakeMesh(kind);
  ASSERT_FALSE(m.indices.empty());
  ASSERT_EQ(m.indices.size() % 3, 0u);
  const float radius = render::BoundingRadius(kind);
  for (const auto& v : m.vertices) {
    EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f);
    EXPECT_LE(glm::length(v.position), radius + 1e-4f);
    EXPECT_GE(v.uv.x, 0.0f);
    EXPECT_LE(v.uv.x, 1.0f);
    EXPECT_GE(v.uv.y, 0.0f);
    EXPECT_LE(v.uv.y, 1.0f);
  }
  int wrong = 0;
  for (std::size_t i = 0; i < m.indices.size(); i += 3) {
    const auto &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]], &c = m.vertices[m.indices[i + 2]];
    Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
    // The cross product of two edges points to the side the winding faces. Only the sign matters,
    // so the normals are summed without averaging. A triangle without area gives 0 and counts as
    // wrong too.
    if (glm::dot(face, a.normal + b.normal + c.normal) <= 0) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

// A new fixed kind is tested only once it is listed here. Quad and Plane are open surfaces, which
// is fine because this test does not ask for closed edges.
INSTANTIATE_TEST_SUITE_P(AllKinds, MeshDataTest,
                         testing::Values(MeshKind::Cube, MeshKind::Sphere, MeshKind::Cylinder, MeshKind::Capsule,
                                         MeshKind::Quad, MeshKind::Plane));

TEST(MeshData, SizesAndUvMatchTheDescribedShapes) {
  auto extent = [](const render::MeshData& m) {
    // Starts inside out, so the first vertex replaces both corners.
    Vec3 lo(1e9f), hi(-1e9f);
    for (const auto& v : m.vertices) {
      lo = glm::min(lo, v.position);
      hi = glm::max(hi, v.position);
    }
    return std::pair{lo, hi};
  };
  struct Case {
    MeshKind kind;
    Vec3 lo, hi;
  };
  const Case cases[] = {
      {MeshKind::Cube, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {MeshKind::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {MeshKind::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
      {MeshKind::Capsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
      {MeshKind::Quad, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
      {MeshKind::Plane, {-5, 0, -5}, {5, 0, 5}},
  };
  for (const Case& c : cases) {
    auto [lo, hi] = extent(MakeMesh(c.kind));
    EXPECT_NEAR(glm::distance(lo, c.lo), 0.0f, 1e-3f) << int(c.kind);
    EXPECT_NEAR(glm::distance(hi, c.hi), 0.0f, 1e-3f) << int(c.kind);
  }
  // uv (0, 0) at the quad's (−0.5, −0.5) and at the plane's (−5, 0, −5), u along +X.
  for (auto [kind, corner, alongU] : {std::tuple{MeshKind::Quad, Vec3(-0.5f, -0.5f, 0), Vec3(0.5f, -0.5f, 0)},
                                      std::tuple{MeshKind::Plane, Vec3(-5, 0, -5), Vec3(5, 0, -5)}}) {
    for (const auto& v : MakeMesh(kind).vertices) {
      if (v.position == corner) {
        EXPECT_EQ(v.uv, Vec2(0, 0));
      }
      if (v.position == alongU) {
        EXPECT_EQ(v.uv, Vec2(1, 0));
      }
    }
  }
  // The quad faces -Z, towards a camera that looks along +Z; the plane faces up.
  for (const auto& v : MakeMesh(MeshKind::Quad).vertices) EXPECT_EQ(v.normal, Vec3(0, 0, -1));
  for (const auto& v : MakeMesh(MeshKind::Plane).vertices) EXPECT_EQ(v.normal, Vec3(0, 1, 0));
}

// The made kinds: closed (every edge shared by two triangles, so culling never shows a hole),
// wound outwards like their normals, inside their bounds, and safe with bad parameters.
TEST(MeshData, MadeShapesAreClosedOutwardAndInsideTheirBounds) {
  // Lets a table row build its shape in place. It starts from a default MeshShape, so a row sets
  // only the fields it is about.
  auto shape = [](auto set) {
    MeshShape s;
    set(s);
    return s;
  };
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    MeshKind kind;
    MeshShape shape;
  };
  const Case cases[] = {
      {"rounded box", MeshKind::RoundedBox, shape([](MeshShape& s) {
         s.size = Vec3(1, 0.3f, 0.6f);
         s.bevel = 0.1f;
       })},
      {"square box", MeshKind::RoundedBox, shape([](MeshShape& s) { s.bevel = 0; })},
      {"can", MeshKind::Lathe, shape([](MeshShape& s) {
         s.profile = {{0.4f, -1}, {0.5f, -0.9f}, {0.5f, 0.9f}, {0.4f, 1}};
       })},
      {"bottle to a point", MeshKind::Lathe, shape([](MeshShape& s) {
         // Radius 0 at both ends closes the shape on the axis. The repeated point (0.5, -1) must
         // not leave triangles without area, since the winding check counts those as wrong.
         s.profile = {{0, -1}, {0.5f, -1}, {0.5f, -1}, {0.5f, 0.2f}, {0.15f, 0.7f}, {0, 1}};
       })},
      {"star outline", MeshKind::Extrusion, shape([](MeshShape& s) {
         for (int i = 0; i < 10; ++i) {
           // Ten points, 36 degrees apart, alternate between radius 0.5 and 0.2, which makes the
           // outline concave at the inner ones.
           const float a = float(i) * kPi / 5, r = i % 2 ? 0.2f : 0.5f;
           s.outline.push_back({r * std::cos(a), r * std::sin(a)});
         }
         s.depth = 0.3f;
       })},
      {"clockwise outline", MeshKind::Extrusion, shape([](MeshShape& s) {
         // Up, right, then down is clockwise, yet the faces must still point outwards.
         s.outline = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
       })},
      {"crumpled paper", MeshKind::Blob, shape([](MeshShape& s) {
         s.bumps = 0.3f;
         s.seed = 7;
         s.segments = 14;
       })},
      {"turned and moved", MeshKind::Extrusion, shape([](MeshShape& s) {
         s.outline = {{-0.5f, -0.2f}, {0.5f, -0.2f}, {0.5f, 0.2f}, {-0.5f, 0.2f}};
         s.turn = {0, 90, 0};
         // Bounds are measured from the mesh's origin, so the radius has to account for the
         // offset.
         s.offset = {-0.3f, 0.1f, 0};
       })},
      {"empty profile", MeshKind::Lathe, MeshShape{}},
      {"outline of two points", MeshKind::Extrusion, shape([](MeshShape& s) {
         // Two points enclose no area, but the checks below still expect a closed mesh with
         // triangles.
         s.outline = {{0, 0}, {1, 1}};
       })},
      {"not a number", MeshKind::RoundedBox, shape([](MeshShape& s) {
         // Comparisons with NaN are false, so a plain range check can let it through.
         s.bevel = nan;
         s.size = Vec3(nan, 1, 1);
       })},
      {"huge counts", MeshKind::Blob, shape([](MeshShape& s) {
         s.segments = 1 << 30;
         s.bumps = 50;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const render::MeshData m = MakeMesh(c.kind, c.shape);
    ASSERT_FALSE(m.indices.empty());
    // Catches an unlimited segment count before the edge map below is filled from it.
    ASSERT_LT(m.vertices.size(), 100000u);
    const float radius = render::BoundingRadius(c.kind, c.shape);
    std::map<std::pair<std::tuple<int, int, int>, std::tuple<int, int, int>>, int> edges;
    // Edges are matched by position, not index, because vertices at a hard edge may be doubled to
    // carry different normals. Rounding to 1/10000 unit joins nearly equal ones: 0.5 becomes 5000.
    auto key = [](Vec3 p) {
      return std::tuple{int(std::lround(p.x * 1e4f)), int(std::lround(p.y * 1e4f)), int(std::lround(p.z * 1e4f))};
    };
    int wrong = 0;
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
      const render::Vertex* v[3] = {&m.vertices[m.indices[i]], &m.vertices[m.indices[i + 1]],
                                    &m.vertices[m.indices[i + 2]]};
      const Vec3 face = glm::cross(v[1]->position - v[0]->position, v[2]->position - v[0]->position);
      if (glm::dot(face, v[0]->normal + v[1]->normal + v[2]->normal) <= 0) ++wrong;
      for (int k = 0; k < 3; ++k) {
        auto a = key(v[k]->position), b = key(v[(k + 1) % 3]->position);
        // Neighbouring triangles run along a shared edge in opposite directions; minmax gives both
        // the same key. Edges shorter than the grid collapse to a point and are skipped.
        if (a != b) ++edges[std::minmax(a, b)];
      }
    }
    EXPECT_EQ(wrong, 0);
    int open = 0;
    // An odd count means an unmatched side: 2 adds 0, while 1 or 3 adds 1.
    for (const auto& [edge, count] : edges) open += count % 2;
    EXPECT_EQ(open, 0) << "edges used by one triangle only";
    for (const auto& vertex : m.vertices) {
      EXPECT_TRUE(std::isfinite(vertex.position.x) && std::isfinite(vertex.normal.x));
      // Also fails when only y or z is NaN, because the length is then NaN.
      EXPECT_LE(glm::length(vertex.position), radius + 1e-3f);
    }
  }
}

TEST(MeshData, ShapeKeysNameEqualShapesAlike) {
  MeshShape a, b;
  a.profile = b.profile = {{0.5f, -1}, {0.5f, 1}};
  EXPECT_EQ(render::ShapeKey(MeshKind::Lathe, a), render::ShapeKey(MeshKind::Lathe, b));
  EXPECT_NE(render::ShapeKey(MeshKind::Lathe, a), render::ShapeKey(MeshKind::Extrusion, a));
  b.profile[1].x = 0.4f;
  EXPECT_NE(render::ShapeKey(MeshKind::Lathe, a), render::ShapeKey(MeshKind::Lathe, b));
  // Undoes the profile change, so that bumps is the only difference left.
  b = a;
  b.bumps = 0.9f;  // not a lathe's parameter
  EXPECT_EQ(render::ShapeKey(MeshKind::Lathe, a), render::ShapeKey(MeshKind::Lathe, b));
  // The shape still holds the lathe's profile, but a cube's key is 0 regardless.
  EXPECT_EQ(render::ShapeKey(MeshKind::Cube, a), 0u);
}

}  // namespace
}  // namespace zem::test
