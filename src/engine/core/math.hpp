#pragma once
// Vector, rotation and colour types shared by the whole engine.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace zem {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;  // w, x, y, z constructor order
using Mat4 = glm::mat4;

// Linear RGBA colour, each channel 0..1.
using Color = glm::vec4;

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

// Rotation from Euler angles in degrees, applied Z, then X, then Y (about world axes
// in that order), the convention level designers know from component engines.
Quat EulerDegrees(Vec3 degrees);
// The inverse of EulerDegrees, in degrees.
Vec3 ToEulerDegrees(Quat q);

}  // namespace zem
