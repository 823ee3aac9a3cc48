#include "engine/core/math.hpp"

#include <cmath>

namespace zem {

Quat EulerDegrees(Vec3 d) {
  Vec3 r = d * kDeg2Rad;
  Quat qx = glm::angleAxis(r.x, Vec3(1, 0, 0));
  Quat qy = glm::angleAxis(r.y, Vec3(0, 1, 0));
  Quat qz = glm::angleAxis(r.z, Vec3(0, 0, 1));
  return qy * qx * qz;
}

Vec3 ToEulerDegrees(Quat q) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  auto at = [&](int row, int col) { return m[col][row]; };  // glm is column-major
  float sx = glm::clamp(-at(1, 2), -1.0f, 1.0f);
  float x = std::asin(sx), y, z;
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(at(0, 2), at(2, 2));
    z = std::atan2(at(1, 0), at(1, 1));
  } else {  // looking straight up or down: fold the roll into the yaw
    y = std::atan2(-at(2, 0), at(0, 0));
    z = 0;
  }
  return Vec3(x, y, z) * kRad2Deg;
}

}  // namespace zem
