/*
 * Writes text as JSON strings that stay valid whatever bytes come in. JsonString sets up the
 * buffer and AppendJsonString fills it, asking Utf8Length at each byte from 0x80 up whether a
 * whole sequence starts there.
 */
#include "engine/core/json_text.hpp"

#include <cstdio>

namespace zem {

std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  // The lead byte's top bits give the length: 0xc3 is 110 in its top three bits, so two bytes. A
  // continuation byte matches no pattern and gives 0.
  const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xc0) != 0x80) return 0;
  if (n == 2 && c < 0xc2) return 0;                                      // overlong
  if (n == 3 && c == 0xe0 && b(i + 1) < 0xa0) return 0;                  // overlong
  if (n == 3 && c == 0xed && b(i + 1) >= 0xa0) return 0;                 // surrogate
  if (n == 4 && (c > 0xf4 || (c == 0xf0 && b(i + 1) < 0x90))) return 0;  // out of range, overlong
  if (n == 4 && c == 0xf4 && b(i + 1) >= 0x90) return 0;                 // out of range
  return n;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      if (const std::size_t n = Utf8Length(text, i); n > 0) {
        out.append(text.substr(i, n));
        i += n;
      } else {
        // Only one byte is skipped, so a valid sequence right after a bad byte is still found. A
        // cut-off e2 82 at the end becomes two U+FFFD.
        out += "\xef\xbf\xbd";
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(c));
          out += esc;
        } else {
          out += char(c);
        }
    }
    ++i;
  }
  out += '"';
}

std::string JsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  AppendJsonString(out, text);
  return out;
}

}  // namespace zem
