#include <gtest/gtest.h>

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
    if (glm::dot(face, a.normal + b.normal + c.normal) <= 0) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, MeshDataTest,
                         testing::Values(MeshKind::Cube, MeshKind::Sphere, MeshKind::Cylinder, MeshKind::Capsule,
                                         MeshKind::Quad, MeshKind::Plane));

TEST(MeshData, SizesAndUvMatchTheDescribedShapes) {
  auto extent = [](const render::MeshData& m) {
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
  for (const auto& v : MakeMesh(MeshKind::Quad).vertices) EXPECT_EQ(v.normal, Vec3(0, 0, -1));
  for (const auto& v : MakeMesh(MeshKind::Plane).vertices) EXPECT_EQ(v.normal, Vec3(0, 1, 0));
}

}  // namespace
}  // namespace zem::test
