#include "game/ui/zem_figures.hpp"

#include <cmath>

namespace Zem_Figures {

std::string Whole(float value) {
  if (std::isnan(value)) return "0";
  double f = std::floor(double(value));
  if (f < -2147483648.0) f = -2147483648.0;
  if (f > 2147483647.0) f = 2147483647.0;
  return std::to_string(static_cast<long long>(f));
}

std::string Percent(float share) {
  float product = share * 100.0f;  // single precision on purpose: 2/3 shows 66 %
  return Whole(product) + " %";
}

}  // namespace Zem_Figures
