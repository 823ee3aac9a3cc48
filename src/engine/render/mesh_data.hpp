#pragma once
// Geometry of the built-in meshes (MeshKind), made on the CPU: positions, normals and UVs.
// Triangles wind so that the right-handed cross product of their edges points outwards; in
// the engine's left-handed view that is clockwise on screen.
#include <cstdint>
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

MeshData MakeMesh(MeshKind kind);

// Radius of a sphere around the local origin that holds the whole mesh.
float BoundingRadius(MeshKind kind);

// Closed meshes are drawn with back faces culled; the quad and the plane are two-sided.
bool IsTwoSided(MeshKind kind);

}  // namespace zem::render
