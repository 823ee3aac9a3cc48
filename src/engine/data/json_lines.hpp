#pragma once
// Reads a file of JSON lines (one value per line, as LineFile writes them). A line that is
// not one whole JSON value nested at most 64 deep (torn by a full disk or a machine that went down) is skipped and
// counted; an empty line is skipped silently. A file that cannot be read gives no values and
// the reader's error.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zem::data {

struct JsonLines {
  std::vector<nlohmann::json> values;
  int torn = 0;       // lines skipped because they are not whole JSON values
  std::string error;  // "" when the file was read
};

JsonLines ReadJsonLines(const std::string& path, std::uintmax_t maxBytes = 256u << 20);

}  // namespace zem::data
