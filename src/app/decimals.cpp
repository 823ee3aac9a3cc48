/*
 * Formats through a 64-byte buffer, so text beyond 63 characters is cut off.
 */
#include "app/decimals.hpp"

#include <cmath>
#include <cstdio>

namespace zem::app {

std::string Decimals(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

}  // namespace zem::app
