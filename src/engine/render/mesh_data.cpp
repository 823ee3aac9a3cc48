#include "engine/render/mesh_data.hpp"

#include <cmath>

namespace zem::render {

// MeshIndex takes a kind's value as its position: the table lists the kinds in order.
static_assert([] {
  for (std::size_t i = 0; i < std::size(kMeshKinds); ++i)
    if (static_cast<std::size_t>(kMeshKinds[i]) != i) return false;
  return true;
}());

namespace {

constexpr int kSegments = 32;  // around the Y axis
constexpr int kRings = 16;     // pole to pole on a sphere

void AddQuad(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, Vec2 ua, Vec2 ub, Vec2 uc, Vec2 ud) {
  // a b c d go round the face; the triangles (a b c) and (a c d) face along n.
  auto base = std::uint32_t(m.vertices.size());
  m.vertices.push_back({a, n, ua});
  m.vertices.push_back({b, n, ub});
  m.vertices.push_back({c, n, uc});
  m.vertices.push_back({d, n, ud});
  Vec3 face = glm::cross(b - a, c - a);
  if (glm::dot(face, n) >= 0)
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  else
    m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

MeshData Cube() {
  MeshData m;
  const float h = 0.5f;
  // Each face: its normal, and two axes spanning it (u, v).
  struct Face {
    Vec3 n, u, v;
  };
  const Face faces[] = {
      {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},   // front (towards an unrotated camera at −Z)
      {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},   // back
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},    // right
      {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  // left
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    // top
      {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  // bottom
  };
  for (const Face& f : faces) {
    Vec3 c = f.n * h;
    AddQuad(m, c - f.u * h - f.v * h, c + f.u * h - f.v * h, c + f.u * h + f.v * h, c - f.u * h + f.v * h, f.n, {0, 0},
            {1, 0}, {1, 1}, {0, 1});
  }
  return m;
}

// A surface of revolution around Y: profile points (radius, y, normal in the r–y plane, v).
struct ProfilePoint {
  float r, y;
  Vec2 n;  // (radial, y)
  float v;
};

void Revolve(MeshData& m, const std::vector<ProfilePoint>& profile) {
  auto base = std::uint32_t(m.vertices.size());
  const int cols = kSegments + 1;
  for (const ProfilePoint& p : profile) {
    for (int i = 0; i <= kSegments; ++i) {
      float u = float(i) / kSegments;
      float a = u * 2.0f * kPi;
      float cs = std::cos(a), sn = std::sin(a);
      Vec3 pos(p.r * cs, p.y, p.r * sn);
      Vec3 n = glm::normalize(Vec3(p.n.x * cs, p.n.y, p.n.x * sn));
      m.vertices.push_back({pos, n, {1.0f - u, p.v}});
    }
  }
  for (std::size_t row = 0; row + 1 < profile.size(); ++row) {
    for (int i = 0; i < kSegments; ++i) {
      std::uint32_t a = base + std::uint32_t(row * cols + i), b = a + 1;
      std::uint32_t c = a + std::uint32_t(cols), d = c + 1;
      // Rows go upwards and columns counter-clockwise seen from above: (a, c, d) faces out.
      const Vertex &va = m.vertices[a], &vc = m.vertices[c], &vd = m.vertices[d], &vb = m.vertices[b];
      Vec3 out = va.normal + vd.normal;
      Vec3 face1 = glm::cross(vc.position - va.position, vd.position - va.position);
      Vec3 face2 = glm::cross(vd.position - va.position, vb.position - va.position);
      if (glm::length(face1) > 1e-9f) {
        if (glm::dot(face1, out) >= 0)
          m.indices.insert(m.indices.end(), {a, c, d});
        else
          m.indices.insert(m.indices.end(), {a, d, c});
      }
      if (glm::length(face2) > 1e-9f) {
        if (glm::dot(face2, out) >= 0)
          m.indices.insert(m.indices.end(), {a, d, b});
        else
          m.indices.insert(m.indices.end(), {a, b, d});
      }
    }
  }
}

void Cap(MeshData& m, float y, float r, bool up) {
  auto centre = std::uint32_t(m.vertices.size());
  Vec3 n(0, up ? 1.0f : -1.0f, 0);
  m.vertices.push_back({{0, y, 0}, n, {0.5f, 0.5f}});
  for (int i = 0; i <= kSegments; ++i) {
    float a = float(i) / kSegments * 2.0f * kPi;
    float cs = std::cos(a), sn = std::sin(a);
    m.vertices.push_back({{r * cs, y, r * sn}, n, {0.5f + 0.5f * cs, 0.5f + 0.5f * sn}});
  }
  for (int i = 0; i < kSegments; ++i) {
    std::uint32_t a = centre + 1 + std::uint32_t(i), b = a + 1;
    Vec3 face = glm::cross(m.vertices[a].position - m.vertices[centre].position,
                           m.vertices[b].position - m.vertices[centre].position);
    if (glm::dot(face, n) >= 0)
      m.indices.insert(m.indices.end(), {centre, a, b});
    else
      m.indices.insert(m.indices.end(), {centre, b, a});
  }
}

std::vector<ProfilePoint> Arc(float r, float yCentre, float fromLat, float toLat, int steps, float v0, float v1) {
  std::vector<ProfilePoint> out;
  for (int k = 0; k <= steps; ++k) {
    float t = float(k) / float(steps);
    float lat = fromLat + (toLat - fromLat) * t;  // radians, −π/2 at the bottom
    float c = std::cos(lat), s = std::sin(lat);
    out.push_back({r * c, yCentre + r * s, {c, s}, v0 + (v1 - v0) * t});
  }
  return out;
}

MeshData Sphere() {
  MeshData m;
  Revolve(m, Arc(0.5f, 0.0f, -kPi / 2, kPi / 2, kRings, 0.0f, 1.0f));
  return m;
}

MeshData Cylinder() {
  MeshData m;
  Revolve(m, {{0.5f, -1.0f, {1, 0}, 0.0f}, {0.5f, 1.0f, {1, 0}, 1.0f}});
  Cap(m, 1.0f, 0.5f, true);
  Cap(m, -1.0f, 0.5f, false);
  return m;
}

MeshData Capsule() {
  // Height 2: a cylinder from −0.5 to 0.5 with hemispheres of radius 0.5 on both ends.
  MeshData m;
  auto profile = Arc(0.5f, -0.5f, -kPi / 2, 0.0f, kRings / 2, 0.0f, 0.25f);
  auto top = Arc(0.5f, 0.5f, 0.0f, kPi / 2, kRings / 2, 0.75f, 1.0f);
  profile.insert(profile.end(), top.begin(), top.end());
  Revolve(m, profile);
  return m;
}

MeshData Quad() {
  MeshData m;
  AddQuad(m, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1}, {0, 0}, {1, 0}, {1, 1},
          {0, 1});
  return m;
}

MeshData Plane() {
  MeshData m;
  AddQuad(m, {-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {0, 1, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1});
  return m;
}

}  // namespace

MeshData MakeMesh(MeshKind kind) {
  switch (kind) {
    case MeshKind::Cube:
      return Cube();
    case MeshKind::Sphere:
      return Sphere();
    case MeshKind::Cylinder:
      return Cylinder();
    case MeshKind::Capsule:
      return Capsule();
    case MeshKind::Quad:
      return Quad();
    case MeshKind::Plane:
      return Plane();
  }
  return Cube();
}

float BoundingRadius(MeshKind kind) {
  switch (kind) {
    case MeshKind::Cube:
      return 0.8661f;
    case MeshKind::Sphere:
      return 0.5f;
    case MeshKind::Cylinder:
    case MeshKind::Capsule:
      return 1.1181f;
    case MeshKind::Quad:
      return 0.7072f;
    case MeshKind::Plane:
      return 7.0711f;
  }
  return 7.0711f;
}

bool IsTwoSided(MeshKind kind) { return kind == MeshKind::Quad || kind == MeshKind::Plane; }

}  // namespace zem::render
