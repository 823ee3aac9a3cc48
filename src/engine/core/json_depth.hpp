#pragma once
// How deeply a JSON text nests its arrays and objects, counted without parsing (strings are
// skipped). Outside documents are checked with it before they reach the JSON library, whose
// recursive parts would otherwise let a hostile text run the stack out.
#include <algorithm>
#include <string_view>

namespace zem {

inline int JsonNesting(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace zem
