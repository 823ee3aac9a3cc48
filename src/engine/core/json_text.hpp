#pragma once
// JSON string text written by hand (timeline lines, shipped rows, the feedback page), where a
// whole JSON library would only copy the value into a tree and back out.
#include <cstddef>
#include <string>
#include <string_view>

namespace zem {

// Length of the valid UTF-8 sequence that starts at s[i] (1 to 4), or 0 when the bytes there
// are not one: a stray continuation byte, a sequence cut short, an overlong form, a surrogate
// or a value past U+10FFFF. i must be below s.size().
std::size_t Utf8Length(std::string_view s, std::size_t i);

// Appends text as a JSON string, quotes included: quote and backslash escaped, control
// characters as \n \r \t \b \f or \u00XX, valid UTF-8 kept as it is and every byte that does
// not start a valid sequence replaced by U+FFFD, so that the result always parses.
void AppendJsonString(std::string& out, std::string_view text);
// The same as a new string.
std::string JsonString(std::string_view text);

}  // namespace zem
