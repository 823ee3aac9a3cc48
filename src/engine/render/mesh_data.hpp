#pragma once
// Geometry of the built-in meshes (MeshKind), made on the CPU: positions, normals and UVs.
// Triangles wind so that the right-handed cross product of their edges points outwards; in
// the engine's left-handed view that is clockwise on screen.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "engine/core/graphics.hpp"

namespace zem::render {

struct Vertex {
  Vec3 position;
  Vec3 normal;
  Vec2 uv;
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
};

// Every built-in mesh, in the order of MeshKind's values.
inline constexpr MeshKind kMeshKinds[] = {MeshKind::Cube,    MeshKind::Sphere, MeshKind::Cylinder,
                                          MeshKind::Capsule, MeshKind::Quad,   MeshKind::Plane};

// The position of a kind in kMeshKinds, for tables by kind. A value outside the enum (from
// a bad cast) counts as the cube, as in MakeMesh.
constexpr std::size_t MeshIndex(MeshKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(kMeshKinds) ? index : static_cast<std::size_t>(MeshKind::Cube);
}

MeshData MakeMesh(MeshKind kind);

// Whether the kind is made from a MeshShape (RoundedBox, Lathe, Extrusion, Blob).
bool IsShaped(MeshKind kind);
// The mesh of a made kind from its shape (a built-in kind ignores the shape). Bad values are
// made safe: sizes and counts are clamped, a profile or outline of fewer than two or three
// usable points gives a small box.
MeshData MakeMesh(MeshKind kind, const MeshShape& shape);
// Names a made mesh by its kind and shape, equal for equal parameters (0 for built-in kinds).
std::uint64_t ShapeKey(MeshKind kind, const MeshShape& shape);

// Radius of a sphere around the local origin that holds the whole mesh.
float BoundingRadius(MeshKind kind);
float BoundingRadius(MeshKind kind, const MeshShape& shape);
// The same before the shape's offset (the turn changes nothing).
float BoundingRadiusAtOrigin(MeshKind kind, const MeshShape& shape);

// Closed meshes are drawn with back faces culled; the quad and the plane are two-sided.
bool IsTwoSided(MeshKind kind);

}  // namespace zem::render
