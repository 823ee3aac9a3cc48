// JSON string text written by hand: what must be escaped, what UTF-8 is kept and what is
// replaced, so that every line parses whatever text a player or a service gave.
#include "engine/core/json_text.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace zem::test {
namespace {

TEST(JsonString, EscapesWhatJsonNeedsAndReplacesBrokenUtf8) {
  struct Case {
    std::string text, json;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nnext\ttab\r", R"("line\nnext\ttab\r")"},
      {"\b\f", R"("\b\f")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x07\x1f", R"("\u0001\u0007\u001f")"},
      {"\x7f", "\"\x7f\""},  // JSON allows DEL as it is
      {"НЕИЗВЕСТНЫЙ МОДУЛЬ", R"("НЕИЗВЕСТНЫЙ МОДУЛЬ")"},
      {"caf\xc3\xa9 \xe2\x9c\x93", "\"caf\xc3\xa9 \xe2\x9c\x93\""},
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // four bytes
      {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},  // U+10FFFF, the last
      {"\xff", "\"\xef\xbf\xbd\""},                  // not a lead byte
      {"\x80", "\"\xef\xbf\xbd\""},                  // a stray continuation
      {"a\xc3", "\"a\xef\xbf\xbd\""},                // cut short
      {"bad \xff\xc3 bytes", "\"bad \xef\xbf\xbd\xef\xbf\xbd bytes\""},
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                                  // overlong, two bytes
      {"\xe0\x80\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},                  // overlong, three bytes
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},                  // a surrogate
      {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    std::string out = "x";
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, "x" + c.json) << c.json;
    EXPECT_EQ(JsonString(c.text), c.json);
    EXPECT_FALSE(nlohmann::json::parse(c.json, nullptr, false).is_discarded()) << c.json;
  }
}

}  // namespace
}  // namespace zem::test
