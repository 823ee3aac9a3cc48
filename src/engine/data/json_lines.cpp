/*
 * Reads the whole file first, then cuts it at newlines and parses each line by itself, so one bad
 * line does not cost the lines after it.
 */
#include "engine/data/json_lines.hpp"

#include <string_view>

#include "engine/core/file_reader.hpp"
#include "engine/core/json_depth.hpp"

namespace zem::data {

JsonLines ReadJsonLines(const std::string& path, std::uintmax_t maxBytes) {
  JsonLines out;
  const FileText file = ReadFile(path, maxBytes);
  if (!file.ok()) {
    out.error = FileError(path, file);
    return out;
  }
  const std::string_view text = file.text;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // The last line may lack its newline. Then end is the text size, at becomes one more than
    // that, and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    // A line nested deeper than any event is not one (and would cost the parser its stack).
    nlohmann::json value = JsonNesting(line) > 64 ? nlohmann::json(nlohmann::json::value_t::discarded)
                                                  : nlohmann::json::parse(line, nullptr, false);
    if (value.is_discarded())
      ++out.torn;
    else
      out.values.push_back(std::move(value));
  }
  return out;
}

}  // namespace zem::data
