#pragma once
// How the interface writes figures: the floor of a value as a whole number, and a share as
// the floor of share × 100 (a single-precision product) followed by " %".
// The floors are range-checked: NaN shows 0 and values past the 32-bit range show its ends,
// so no share ever reaches an undefined float-to-int conversion.
#include <string>

namespace Zem_Figures {

std::string Whole(float value);
std::string Percent(float share);

}  // namespace Zem_Figures
