#pragma once
// Numbers for the program's lines and reports: "12.35" for Decimals(12.345, 2). A value that
// is not finite is written as 0 (JSON has no notation for it; a line reads better with 0).
#include <string>

namespace zem::app {

std::string Decimals(double value, int decimals);

}  // namespace zem::app
