#include "game/ui/zem_figures.hpp"

#include "game/objects/zem_utils.hpp"

namespace Zem_Figures {

std::string Whole(float value) { return std::to_string(Zem_Utils::FloorToInt(value)); }

std::string Percent(float share) {
  float product = share * 100.0f;  // single precision on purpose: 2/3 shows 66 %
  return Whole(product) + " %";
}

}  // namespace Zem_Figures
