/*
 * Builds triangle meshes in memory, as vertices with position, normal and texture coordinates plus
 * an index list, and gives each mesh a bounding radius. Fixed kinds come from constants; made
 * kinds come from a MeshShape, whose numbers are checked and clamped before use, then turned and
 * shifted as a whole. ShapeKey condenses the parameters a made kind reads into one number by which
 * a built mesh can be kept and found again. The builders, the key and the radius each read the
 * same parameters on their own, so a change to one has to be carried to the others.
 */
#include "engine/render/mesh_data.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace zem::render {

// MeshIndex takes a kind's value as its position: the table lists the kinds in order.
static_assert([] {
  for (std::size_t i = 0; i < std::size(kMeshKinds); ++i)
    if (static_cast<std::size_t>(kMeshKinds[i]) != i) return false;
  return true;
}());

namespace {

// One step is 360 / 32 = 11.25 degrees, the same as a sphere's 180 / 16 from ring to ring.
constexpr int kSegments = 32;  // around the Y axis
constexpr int kRings = 16;     // pole to pole on a sphere

void AddQuad(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n, Vec2 ua, Vec2 ub, Vec2 uc, Vec2 ud) {
  // a b c d go round the face; the triangles (a b c) and (a c d) face along n.
  auto base = std::uint32_t(m.vertices.size());
  // The corners are not shared with neighbouring faces, so each face keeps its own flat normal and
  // hard edges.
  m.vertices.push_back({a, n, ua});
  m.vertices.push_back({b, n, ub});
  m.vertices.push_back({c, n, uc});
  m.vertices.push_back({d, n, ud});
  // The winding is worked out from the corners, so callers may list them in either direction round
  // the face.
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
  // Six faces of four corners give 24 vertices and 36 indices.
  for (const Face& f : faces) {
    Vec3 c = f.n * h;
    AddQuad(m, c - f.u * h - f.v * h, c + f.u * h - f.v * h, c + f.u * h + f.v * h, c - f.u * h + f.v * h, f.n, {0, 0},
            {1, 0}, {1, 1}, {0, 1});
  }
  return m;
}

// A surface of revolution around Y: profile points (radius, y, normal in the r–y plane, v).
struct ProfilePoint {
  // r is the distance from the Y axis and v the texture coordinate shared by the whole row.
  float r, y;
  Vec2 n;  // (radial, y)
  float v;
};

// Each profile point becomes a row of segments + 1 vertices. The last column repeats the position
// of the first, because u has to end at 0 there while it starts at 1; a shared vertex would
// squeeze the whole texture backwards into the last strip.
void Revolve(MeshData& m, const std::vector<ProfilePoint>& profile, int segments = kSegments) {
  auto base = std::uint32_t(m.vertices.size());
  const int cols = segments + 1;
  for (const ProfilePoint& p : profile) {
    for (int i = 0; i <= segments; ++i) {
      float u = float(i) / float(segments);
      float a = u * 2.0f * kPi;
      float cs = std::cos(a), sn = std::sin(a);
      Vec3 pos(p.r * cs, p.y, p.r * sn);
      Vec3 n = glm::normalize(Vec3(p.n.x * cs, p.n.y, p.n.x * sn));
      m.vertices.push_back({pos, n, {1.0f - u, p.v}});
    }
  }
  // Written with row + 1 because size() - 1 would wrap round for an empty profile.
  for (std::size_t row = 0; row + 1 < profile.size(); ++row) {
    for (int i = 0; i < segments; ++i) {
      std::uint32_t a = base + std::uint32_t(row * cols + i), b = a + 1;
      std::uint32_t c = a + std::uint32_t(cols), d = c + 1;
      // Rows go upwards and columns counter-clockwise seen from above: (a, c, d) faces out.
      const Vertex &va = m.vertices[a], &vc = m.vertices[c], &vd = m.vertices[d], &vb = m.vertices[b];
      // The sum of two opposite corners' normals tells which side is outside, so the winding
      // follows the profile's normals and not the direction it was listed in.
      Vec3 out = va.normal + vd.normal;
      Vec3 face1 = glm::cross(vc.position - va.position, vd.position - va.position);
      Vec3 face2 = glm::cross(vd.position - va.position, vb.position - va.position);
      // A quad with a collapsed side keeps only the triangle that has an area. At a bottom pole a
      // and b meet and the second one goes; at a top pole c and d meet and the first goes. Two
      // rows at the same place, as at a crease, give no triangles.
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

// A fan round a centre vertex. The rim gets vertices of its own, since the side wall needs other
// normals at the same positions.
void Cap(MeshData& m, float y, float r, bool up, int segments = kSegments) {
  auto centre = std::uint32_t(m.vertices.size());
  Vec3 n(0, up ? 1.0f : -1.0f, 0);
  m.vertices.push_back({{0, y, 0}, n, {0.5f, 0.5f}});
  for (int i = 0; i <= segments; ++i) {
    float a = float(i) / float(segments) * 2.0f * kPi;
    float cs = std::cos(a), sn = std::sin(a);
    // The texture's inscribed circle lands on the cap: angle 0 is at (1, 0.5), the centre at (0.5,
    // 0.5).
    m.vertices.push_back({{r * cs, y, r * sn}, n, {0.5f + 0.5f * cs, 0.5f + 0.5f * sn}});
  }
  for (int i = 0; i < segments; ++i) {
    std::uint32_t a = centre + 1 + std::uint32_t(i), b = a + 1;
    Vec3 face = glm::cross(m.vertices[a].position - m.vertices[centre].position,
                           m.vertices[b].position - m.vertices[centre].position);
    if (glm::dot(face, n) >= 0)
      m.indices.insert(m.indices.end(), {centre, a, b});
    else
      m.indices.insert(m.indices.end(), {centre, b, a});
  }
}

// Gives steps + 1 points, both ends included. For a circle round the Y axis the normal is simply
// the direction (c, s), whatever the radius.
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

// 17 profile points by 33 columns make 561 vertices.
MeshData Sphere() {
  MeshData m;
  Revolve(m, Arc(0.5f, 0.0f, -kPi / 2, kPi / 2, kRings, 0.0f, 1.0f));
  return m;
}

MeshData Cylinder() {
  MeshData m;
  // Two rows are enough for a straight wall; both normals point straight out, so the shading does
  // not bend towards the caps.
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
  // Joining the two arcs makes the wall by itself: Revolve spans the gap between the last lower
  // point at y -0.5 and the first upper one at 0.5, with v from 0.25 to 0.75.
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
  // A 10 by 10 square facing up, with the texture laid over it once.
  AddQuad(m, {-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {0, 1, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1});
  return m;
}

// --- made kinds ------------------------------------------------------------------------

bool Finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The offset, each part finite and within reach.
Vec3 SafeOffset(Vec3 offset) {
  // The finite test has to come first, as NaN fails both comparisons in a clamp and would come
  // through unchanged.
  for (int i = 0; i < 3; ++i) offset[i] = std::isfinite(offset[i]) ? std::clamp(offset[i], -1e3f, 1e3f) : 0.0f;
  return offset;
}

// A box size with every side finite, from 0.001 to 1000 (a side that is not a number is 1).
Vec3 SafeSize(Vec3 size) {
  for (int i = 0; i < 3; ++i) size[i] = std::isfinite(size[i]) ? std::clamp(size[i], 1e-3f, 1e3f) : 1.0f;
  return size;
}

// A triangle (a, b, c) wound to face along n.
void AddTriangle(MeshData& m, const Vertex& a, const Vertex& b, const Vertex& c, Vec3 n) {
  // Adds three vertices of its own for each triangle, so neighbours can differ in normal and
  // texture coordinates.
  auto base = std::uint32_t(m.vertices.size());
  m.vertices.push_back(a);
  m.vertices.push_back(b);
  m.vertices.push_back(c);
  if (glm::dot(glm::cross(b.position - a.position, c.position - a.position), n) >= 0)
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
  else
    m.indices.insert(m.indices.end(), {base, base + 2, base + 1});
}

// Lays a flat grid on each face of the full box, pulls each point back to a core box smaller by
// the bevel, and pushes it out again by the bevel along the line from core to point. Neighbouring
// faces reach the same positions and normals along their common edge, so the rounding has no
// visible seam.
MeshData RoundedBox(const MeshShape& shape) {
  const Vec3 h = SafeSize(shape.size) * 0.5f;
  // At most the smallest half side, or the core would turn inside out: size (2, 1, 1) with bevel
  // 0.8 gets 0.5.
  const float b = std::clamp(std::isfinite(shape.bevel) ? shape.bevel : 0.0f, 0.0f, std::min({h.x, h.y, h.z}));
  // 32 segments give 8 steps; 3 segments would give 0 and are raised to 1.
  const int steps = std::clamp(shape.segments / 4, 1, 8);  // rounding steps per edge
  const Vec3 core = h - Vec3(b);
  // Grid lines along one axis of a face: the rounded band, the flat middle, the other band.
  auto lines = [&](float half, float inner) {
    std::vector<float> v;
    // With half 0.5, inner 0.4 and 2 steps the lines are -0.5, -0.45, -0.4, 0.4, 0.45 and 0.5.
    for (int k = 0; k <= steps; ++k) v.push_back(-half + (half - inner) * float(k) / float(steps));
    for (int k = steps; k >= 0; --k) v.push_back(half - (half - inner) * float(k) / float(steps));
    // Without a bevel each band's lines coincide. Dropping the repeats leaves -half and half, so a
    // face becomes one quad and not a stack of empty ones.
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  };
  MeshData m;
  struct Face {
    int axis;
    float side;
  };
  for (const Face f : {Face{0, 1}, Face{0, -1}, Face{1, 1}, Face{1, -1}, Face{2, 1}, Face{2, -1}}) {
    // The other two axes in cyclic order, so that u cross v points along the positive axis; faces
    // with side -1 therefore need the opposite winding below.
    const int ua = (f.axis + 1) % 3, va = (f.axis + 2) % 3;
    const std::vector<float> us = lines(h[ua], core[ua]), vs = lines(h[va], core[va]);
    Vec3 faceNormal(0);
    faceNormal[f.axis] = f.side;
    const auto base = std::uint32_t(m.vertices.size());
    for (std::size_t j = 0; j < vs.size(); ++j)
      for (std::size_t i = 0; i < us.size(); ++i) {
        Vec3 p(0);
        p[f.axis] = f.side * h[f.axis];
        p[ua] = us[i];
        p[va] = vs[j];
        const Vec3 inner = glm::clamp(p, -core, core);
        const Vec3 out = p - inner;
        const float len = glm::length(out);
        // With half side 0.5 and bevel 0.1, the corner (0.5, 0.5, 0.5) has its core point at 0.4
        // on each axis and a normal of 0.577 each, and ends at 0.458. With no bevel the offset is
        // zero and the face normal stands in, which avoids a division by zero.
        const Vec3 n = len > 1e-6f ? out / len : faceNormal;
        const Vec2 uv((us[i] + h[ua]) / (2 * h[ua]), (vs[j] + h[va]) / (2 * h[va]));
        m.vertices.push_back({inner + n * b + (len > 1e-6f ? Vec3(0) : out), n, uv});
      }
    const auto cols = std::uint32_t(us.size());
    for (std::uint32_t j = 0; j + 1 < vs.size(); ++j)
      for (std::uint32_t i = 0; i + 1 < cols; ++i) {
        const std::uint32_t a = base + j * cols + i, c = a + cols;
        const Vec3 e = glm::cross(m.vertices[a + 1].position - m.vertices[a].position,
                                  m.vertices[c].position - m.vertices[a].position);
        if (glm::dot(e, faceNormal) >= 0)
          m.indices.insert(m.indices.end(), {a, a + 1, c + 1, a, c + 1, c});
        else
          m.indices.insert(m.indices.end(), {a, c + 1, a + 1, a, c, c + 1});
      }
  }
  return m;
}

// A small box for shapes whose parameters give nothing to draw.
MeshData Fallback() {
  MeshShape box;
  box.size = Vec3(0.2f);
  box.bevel = 0;
  return RoundedBox(box);
}

MeshData Lathe(const MeshShape& shape) {
  std::vector<Vec2> pts;
  for (Vec2 p : shape.profile)
    if (Finite(p)) pts.push_back({std::clamp(p.x, 0.0f, 1e3f), std::clamp(p.y, -1e3f, 1e3f)});
  // A single point spans no surface.
  if (pts.size() < 2) return Fallback();
  const int segments = std::clamp(shape.segments, 3, 128);
  // Normals from the neighbouring segments; a point given twice ends one smooth run and
  // starts the next.
  float total = 0;
  // v follows the length along the profile, so the texture is not stretched where points lie far
  // apart.
  for (std::size_t i = 1; i < pts.size(); ++i) total += glm::length(pts[i] - pts[i - 1]);
  std::vector<ProfilePoint> profile;
  float along = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    if (i > 0) along += glm::length(pts[i] - pts[i - 1]);
    const bool creaseAfter = i + 1 < pts.size() && pts[i + 1] == pts[i];
    const bool creaseBefore = i > 0 && pts[i - 1] == pts[i];
    Vec2 t(0);
    // Unit tangents are summed so that a long segment does not outweigh a short one. Equal
    // neighbours are left out, because normalising a zero vector gives NaN.
    if (i > 0 && !creaseBefore) t += glm::normalize(pts[i] - pts[i - 1]);
    if (i + 1 < pts.size() && !creaseAfter) t += glm::normalize(pts[i + 1] - pts[i]);
    if (creaseBefore && i + 1 < pts.size() && pts[i + 1] != pts[i]) t = pts[i + 1] - pts[i];
    if (creaseAfter && i > 0 && pts[i - 1] != pts[i]) t = pts[i] - pts[i - 1];
    const float len = glm::length(t);
    // The tangent turned clockwise: a wall going up, (0, 1), gets the normal (1, 0). Outward
    // normals thus need a profile listed from bottom to top. A tangent that cancels out falls back
    // to (1, 0).
    const Vec2 n = len > 1e-9f ? Vec2(t.y, -t.x) / len : Vec2(1, 0);
    profile.push_back({pts[i].x, pts[i].y, n, total > 0 ? along / total : 0});
  }
  MeshData m;
  Revolve(m, profile, segments);
  // An end away from the axis would leave a hole, so it is closed with a disc, facing down at the
  // first point and up at the last.
  if (pts.front().x > 1e-4f) Cap(m, pts.front().y, pts.front().x, false, segments);
  if (pts.back().x > 1e-4f) Cap(m, pts.back().y, pts.back().x, true, segments);
  return m;
}

MeshData Extrusion(const MeshShape& shape) {
  std::vector<Vec2> pts;
  for (Vec2 p : shape.outline)
    if (Finite(p) && (pts.empty() || p != pts.back())) pts.push_back(glm::clamp(p, Vec2(-1e3f), Vec2(1e3f)));
  // The loops below join the last point to the first themselves; a repeated closing point would
  // add an edge of zero length, which has no normal.
  if (pts.size() > 1 && pts.front() == pts.back()) pts.pop_back();
  if (pts.size() < 3) return Fallback();
  float area = 0;
  Vec2 centroid(0);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
    // Shoelace sum: twice the signed area, positive for a counter-clockwise outline. Only the sign
    // is used.
    area += a.x * b.y - b.x * a.y;
    centroid += a;
  }
  // The mean of the corners, from which both end faces are fanned. The fan suits outlines whose
  // edges can all be seen from this point.
  centroid /= float(pts.size());
  const float turn = area >= 0 ? 1.0f : -1.0f;  // counter-clockwise: outward is to the right of each edge
  // Half the depth, as the shape is centred on z = 0: depth 2 reaches from -1 to 1.
  const float d = std::clamp(std::isfinite(shape.depth) ? shape.depth : 1.0f, 1e-3f, 1e3f) * 0.5f;
  Vec2 lo = pts[0], hi = pts[0];
  for (Vec2 p : pts) lo = glm::min(lo, p), hi = glm::max(hi, p);
  // The lower bound keeps the division for the texture coordinates valid when all points share an
  // x or a y.
  const Vec2 span = glm::max(hi - lo, Vec2(1e-6f));
  MeshData m;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Vec2 a = pts[i], b = pts[(i + 1) % pts.size()];
    const Vec2 e = b - a;
    // For a counter-clockwise square the bottom edge (1, 0) gives (0, -1), which points out; turn
    // flips this for a clockwise one.
    const Vec3 n = glm::normalize(Vec3(e.y * turn, -e.x * turn, 0));
    // Each edge takes an equal share of u whatever its length: with four points, a quarter each.
    const float u0 = float(i) / float(pts.size()), u1 = float(i + 1) / float(pts.size());
    AddQuad(m, {a.x, a.y, -d}, {b.x, b.y, -d}, {b.x, b.y, d}, {a.x, a.y, d}, n, {u0, 0}, {u1, 0}, {u1, 1}, {u0, 1});
  }
  for (float z : {-d, d}) {
    const Vec3 n(0, 0, z < 0 ? -1.0f : 1.0f);
    auto vertex = [&](Vec2 p) { return Vertex{{p.x, p.y, z}, n, (p - lo) / span}; };
    for (std::size_t i = 0; i < pts.size(); ++i)
      AddTriangle(m, vertex(centroid), vertex(pts[i]), vertex(pts[(i + 1) % pts.size()]), n);
  }
  return m;
}

MeshData Blob(const MeshShape& shape) {
  const int rings = std::clamp(shape.segments / 2, 4, 32), around = std::clamp(shape.segments, 6, 64);
  // The limit of 0.8 keeps the radius between 0.1 and 0.9, so the surface cannot pass through the
  // centre. BoundingRadiusAtOrigin repeats this clamp.
  const float bumps = std::clamp(std::isfinite(shape.bumps) ? shape.bumps : 0.0f, 0.0f, 0.8f);
  // A few waves over the directions, summed: smooth lumps and creases, the same for a seed.
  std::mt19937 rng(shape.seed);
  std::uniform_real_distribution<float> unit(-1, 1);
  struct Wave {
    Vec3 dir;
    float frequency, phase, weight;
  };
  std::vector<Wave> waves;
  float weights = 0;
  for (int k = 0; k < 7; ++k) {
    // The waves take their numbers from one sequence, so adding, dropping or moving a draw changes
    // the shape that existing seeds give.
    Vec3 dir(unit(rng), unit(rng), unit(rng));
    if (glm::length(dir) < 1e-3f) dir = Vec3(0, 1, 0);
    const float weight = 1.0f / float(k + 1);
    // Later waves are finer and weaker: the frequency goes from 2 to 11.6 and the weight from 1 to
    // 1/7.
    waves.push_back({glm::normalize(dir), 2.0f + 1.6f * float(k), unit(rng) * kPi, weight});
    weights += weight;
  }
  auto radius = [&](Vec3 dir) {
    float v = 0;
    for (const Wave& w : waves) v += w.weight * std::sin(glm::dot(dir, w.dir) * w.frequency + w.phase);
    // Dividing by the summed weights, about 2.59, keeps the wave term within -1 to 1, whatever the
    // phases.
    return 0.5f * (1.0f + bumps * v / weights);
  };
  auto point = [&](int ring, int step) {
    const float lat = -kPi / 2 + kPi * float(ring) / float(rings);
    // The modulo sends the column after the last back to exactly the first angle, so rounding
    // opens no crack at the seam. The texture coordinates do not wrap and reach u = 1 there.
    const float lon = 2 * kPi * float(step % around) / float(around);
    const Vec3 dir(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon));
    return dir * radius(dir);
  };
  MeshData m;
  for (int ring = 0; ring < rings; ++ring)
    for (int step = 0; step < around; ++step) {
      const Vec3 a = point(ring, step), b = point(ring, step + 1), c = point(ring + 1, step + 1),
                 d = point(ring + 1, step);
      const float u0 = float(step) / float(around), u1 = float(step + 1) / float(around);
      const float v0 = float(ring) / float(rings), v1 = float(ring + 1) / float(rings);
      // Faceted: each triangle its own normal, turned outwards.
      for (const auto& [p, q, r, uvP, uvQ, uvR] : {std::tuple{a, b, c, Vec2(u0, v0), Vec2(u1, v0), Vec2(u1, v1)},
                                                   std::tuple{a, c, d, Vec2(u0, v0), Vec2(u1, v1), Vec2(u0, v1)}}) {
        Vec3 n = glm::cross(q - p, r - p);
        if (glm::length(n) < 1e-9f) continue;  // at a pole
        n = glm::normalize(n);
        // The shape surrounds the origin, so the sum of the corners points outwards and can decide
        // the normal's side.
        if (glm::dot(n, p + q + r) < 0) n = -n;
        AddTriangle(m, {p, n, uvP}, {q, n, uvQ}, {r, n, uvR}, n);
      }
    }
  return m;
}

template <typename T>
void Mix(std::uint64_t& h, const T& value) {
  // An FNV-1a step over the value's raw bytes. It suits types without padding, whose stray bytes
  // could make equal values hash differently.
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
}

}  // namespace

// The kinds whose mesh depends on a MeshShape. A new one also needs its own case in MakeMesh,
// ShapeKey and BoundingRadiusAtOrigin, where it would otherwise land in the default branch.
bool IsShaped(MeshKind kind) {
  return kind == MeshKind::RoundedBox || kind == MeshKind::Lathe || kind == MeshKind::Extrusion ||
         kind == MeshKind::Blob;
}

MeshData MakeMesh(MeshKind kind, const MeshShape& shape) {
  MeshData m;
  switch (kind) {
    case MeshKind::RoundedBox:
      m = RoundedBox(shape);
      break;
    case MeshKind::Lathe:
      m = Lathe(shape);
      break;
    case MeshKind::Extrusion:
      m = Extrusion(shape);
      break;
    case MeshKind::Blob:
      m = Blob(shape);
      break;
    default:
      // A fixed kind returns here, before the turn and offset, which therefore have no effect on
      // it.
      return MakeMesh(kind);
  }
  const Vec3 offset = SafeOffset(shape.offset);
  Vec3 turn = shape.turn;
  for (int i = 0; i < 3; ++i) turn[i] = std::isfinite(turn[i]) ? turn[i] : 0.0f;
  if (turn != Vec3(0) || offset != Vec3(0)) {
    const Quat q = EulerDegrees(turn);
    for (Vertex& v : m.vertices) {
      // Turned about the shape's own origin first, then moved; the other order would swing the
      // offset round as well. Normals take the turn alone.
      v.position = q * v.position + offset;
      v.normal = glm::normalize(q * v.normal);
    }
  }
  return m;
}

// Mixes in just the fields the kind's builder reads, so changing an unrelated one does not cause a
// new mesh. A field that a builder starts to read has to be added here, or different shapes would
// share a key.
std::uint64_t ShapeKey(MeshKind kind, const MeshShape& shape) {
  if (!IsShaped(kind)) return 0;
  std::uint64_t h = 14695981039346656037ull;
  Mix(h, kind);
  Mix(h, shape.turn);
  Mix(h, shape.offset);
  switch (kind) {
    case MeshKind::RoundedBox:
      Mix(h, shape.size);
      Mix(h, shape.bevel);
      Mix(h, shape.segments);
      break;
    case MeshKind::Lathe:
      for (Vec2 p : shape.profile) Mix(h, p);
      Mix(h, shape.segments);
      break;
    case MeshKind::Extrusion:
      for (Vec2 p : shape.outline) Mix(h, p);
      Mix(h, shape.depth);
      break;
    // Blob is the one shaped kind left at this point.
    default:
      Mix(h, shape.bumps);
      Mix(h, shape.seed);
      Mix(h, shape.segments);
      break;
  }
  // 0 is kept for fixed kinds, so a hash that happens to be 0 is moved to 1.
  return h == 0 ? 1 : h;
}

float BoundingRadius(MeshKind kind, const MeshShape& shape) {
  if (!IsShaped(kind)) return BoundingRadius(kind);
  // A turn leaves distances from the origin as they are, so adding the offset's length is enough:
  // a smooth blob of radius 0.5 moved by (3, 4, 0) gets 5.5.
  return BoundingRadiusAtOrigin(kind, shape) + glm::length(SafeOffset(shape.offset));
}

float BoundingRadiusAtOrigin(MeshKind kind, const MeshShape& shape) {
  float r = 0;
  switch (kind) {
    case MeshKind::RoundedBox:
      // Half the diagonal of the box with sharp corners; a bevel only draws the corners inwards.
      return glm::length(SafeSize(shape.size)) * 0.5f;
    case MeshKind::Lathe:
      for (Vec2 p : shape.profile)
        if (Finite(p)) r = std::max(r, glm::length(glm::clamp(p, Vec2(0, -1e3f), Vec2(1e3f))));
      // 0.2 covers the fallback box, whose half diagonal is about 0.173.
      return r > 0 ? r : 0.2f;
    case MeshKind::Extrusion: {
      const float d = std::clamp(std::isfinite(shape.depth) ? shape.depth : 1.0f, 1e-3f, 1e3f) * 0.5f;
      for (Vec2 p : shape.outline)
        if (Finite(p)) r = std::max(r, glm::length(Vec3(glm::clamp(p, Vec2(-1e3f), Vec2(1e3f)), d)));
      return r > 0 ? r : 0.2f;
    }
    case MeshKind::Blob:
      return 0.5f * (1.0f + std::clamp(std::isfinite(shape.bumps) ? shape.bumps : 0.0f, 0.0f, 0.8f));
    default:
      return BoundingRadius(kind);
  }
}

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
    default:
      break;
  }
  // Any other kind, including a shaped one given without its shape, is built as a cube.
  return Cube();
}

float BoundingRadius(MeshKind kind) {
  switch (kind) {
    case MeshKind::Cube:
      // Half the diagonal, 0.86603, rounded up so that the corners stay inside. The other values
      // are rounded up in the same way.
      return 0.8661f;
    case MeshKind::Sphere:
      return 0.5f;
    case MeshKind::Cylinder:
    case MeshKind::Capsule:
      // The cylinder's rim sets this, the root of 1 + 0.25; a capsule reaches only 1 and fits with
      // room to spare.
      return 1.1181f;
    case MeshKind::Quad:
      return 0.7072f;
    case MeshKind::Plane:
      return 7.0711f;
    default:
      break;
  }
  // An unlisted kind gets the largest radius of the table, which also holds the cube MakeMesh
  // builds for it.
  return 7.0711f;
}

// Both are a single layer of triangles wound to one side, with no faces at the back.
bool IsTwoSided(MeshKind kind) { return kind == MeshKind::Quad || kind == MeshKind::Plane; }

}  // namespace zem::render
