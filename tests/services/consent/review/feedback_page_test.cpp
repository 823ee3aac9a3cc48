// The feedback page document, checked by parsing it, and the parsers of the country look-up.
#include "services/consent/review/feedback_page.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace VorbelSDK::feedback {
namespace {

using nlohmann::json;

// Each call returns a new value, so a test can change a field without touching the others. The
// quotes in the device name make even the plain page test depend on escaping, and the date passes
// through FormatUtcDate, so a fault there shows up in the page test as well.
PageFacts Facts() {
  return {.databaseId = "0123456789abcdef0123456789abcdef",
          .identifier = "com.zem.cleaner",
          .date = FormatUtcDate(1678197909),  // 2023-03-07 14:05:09 UTC
          .version = "0.1.0",
          .device = "Desk \"Top\"",
          .installId = "1700000000000-abc",
          .os = "Linux 6.1 x86_64",
          .country = "France"};
}

// Goes down by at(), which throws on a missing key or an empty array, so a property of the wrong
// shape fails the test at that point. Operator [] on a const json checks neither.
std::string Content(const json& property, const char* kind) {
  return property.at(kind).at(0).at("text").at("content").get<std::string>();
}

TEST(FeedbackPage, HoldsItsMembersInOrderWithTheirShapes) {
  const std::string text = CreateJSON(Facts(), "Great game");
  EXPECT_NE(text.find("\r\n"), std::string::npos);  // the reference layout
  const json doc = json::parse(text);
  std::vector<std::string> top, props;
  for (auto& [k, v] : doc.items()) top.push_back(k);
  // nlohmann sorts object keys: the order is checked on the text itself.
  EXPECT_LT(text.find("\"parent\""), text.find("\"properties\""));
  EXPECT_LT(text.find("\"properties\""), text.find("\"children\""));
  const char* order[] = {"\"Name\"", "\"Date\"", "\"Version\"", "\"Device\"", "\"ID\"", "\"OS\"", "\"Country\""};
  // Compares neighbours, six pairs for seven names. A name that is missing gives npos, the largest
  // size_t, and so fails as the left side of its pair; the last name is never on the left, and the
  // checks on the parsed members cover it.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i)
    EXPECT_LT(text.find(order[i]), text.find(order[i + 1])) << order[i];
  EXPECT_EQ(top.size(), 3u);

  // Compares the whole object, so an extra member beside database_id fails too.
  EXPECT_EQ(doc["parent"], json({{"database_id", "0123456789abcdef0123456789abcdef"}}));
  const json& p = doc["properties"];
  EXPECT_EQ(p.size(), 7u);
  EXPECT_EQ(Content(p["Name"], "title"), "com.zem.cleaner");
  EXPECT_EQ(p["Date"], json({{"date", {{"start", "2023-03-07T14:05:09"}}}}));
  EXPECT_EQ(Content(p["Version"], "rich_text"), "0.1.0");
  EXPECT_EQ(Content(p["Device"], "rich_text"), "Desk \"Top\"");
  EXPECT_EQ(Content(p["ID"], "rich_text"), "1700000000000-abc");
  EXPECT_EQ(Content(p["OS"], "rich_text"), "Linux 6.1 x86_64");
  EXPECT_EQ(Content(p["Country"], "rich_text"), "France");

  // ASSERT rather than EXPECT, because the lines below index element 0, which must exist.
  ASSERT_EQ(doc["children"].size(), 1u);
  const json& block = doc["children"][0];
  EXPECT_EQ(block["object"], "block");
  EXPECT_EQ(block["type"], "paragraph");
  ASSERT_EQ(block["paragraph"]["rich_text"].size(), 1u);
  EXPECT_EQ(block["paragraph"]["rich_text"][0]["type"], "text");
  EXPECT_EQ(block["paragraph"]["rich_text"][0]["text"]["content"], "Great game");
}

TEST(FeedbackPage, FeedbackTextsArriveIntact) {
  struct Case {
    std::string feedback, content, onTheWire;
  };
  // In the second case CR, CRLF and LF make three breaks from four characters. In the invalid
  // UTF-8 case FF can't start a character and C3 lacks its second byte, so each becomes one U+FFFD
  // (EF BF BD).
  const Case cases[] = {
      // CRLF, a lone CR and a lone LF: three line breaks, each sent as backslash n.
      {"one\r\ntwo\rthree\nfour", "one\ntwo\nthree\nfour", R"("one\ntwo\nthree\nfour")"},
      {"\r\r\n\n", "\n\n\n", R"("\n\n\n")"},
      {"say \"hi\" \\ bye", "say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {std::string("bell\x07tab\tnul") + '\0' + "end", std::string("bell\x07tab\tnul") + '\0' + "end",
       R"("bell\u0007tab\tnul\u0000end")"},
      {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93", "\"caf\xC3\xA9 \xE2\x9C\x93\""},
      {"bad \xFF\xC3 bytes", "bad \xEF\xBF\xBD\xEF\xBF\xBD bytes", "\"bad \xEF\xBF\xBD\xEF\xBF\xBD bytes\""},
      {"", "", R"("content": "")"},
  };
  for (const Case& c : cases) {
    const std::string text = CreateJSON(Facts(), c.feedback);
    // With exceptions off, a malformed page comes back as a discarded value, and the next line can
    // print its text.
    const json doc = json::parse(text, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << text;
    EXPECT_EQ(doc["children"][0]["paragraph"]["rich_text"][0]["text"]["content"], c.content);
    EXPECT_NE(text.find(c.onTheWire), std::string::npos) << text;
  }
}

TEST(FeedbackPage, OtherValuesAreEscapedToo) {
  PageFacts f = Facts();
  f.country = "\"},\"x\":{\"";  // whatever a service answers stays a value
  f.device = "a\\b\nc";
  // Put in unescaped, the first quote of the country would end its string and the rest would be
  // read as structure.
  const json doc = json::parse(CreateJSON(f, "x"));
  EXPECT_EQ(Content(doc["properties"]["Country"], "rich_text"), f.country);
  EXPECT_EQ(Content(doc["properties"]["Device"], "rich_text"), f.device);
  EXPECT_EQ(doc["properties"].size(), 7u);
}

// Fields run from year to second, zero-padded to a fixed width, so text order is time order. The
// last value is one second before 2024, where every field is about to roll over.
TEST(FeedbackPage, DatesAreSortableUtc) {
  EXPECT_EQ(FormatUtcDate(0), "1970-01-01T00:00:00");
  EXPECT_EQ(FormatUtcDate(1678197909), "2023-03-07T14:05:09");
  EXPECT_EQ(FormatUtcDate(1704067199), "2023-12-31T23:59:59");
}

TEST(CountryLookup, ReadsTheCountryOnlyFromAWholeAnswer) {
  struct Case {
    std::string answer, country;
  };
  const Case cases[] = {
      {R"({"ip": "1.2.3.4", "country_name": "France", "country_code": "FR"})", "France"},
      {R"({"country_name": "Côte d'Ivoire"})", "Côte d'Ivoire"},
      {R"({"ip": "1.2.3.4", "country": "FR"})", ""},  // none
      {R"({"country_name": "Fra)", ""},               // truncated in the value
      {R"({"country_name": )", ""},                   // truncated after the colon
      {R"({"country_name)", ""},                      // truncated in the name
      {"country_name", ""},
      {R"({"country_name":"France"})", ""},  // not the form the service writes
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CountryOf(c.answer), c.country) << c.answer;
  // Every cut of a good answer: either the whole country or nothing.
  const std::string whole = R"({"country_name": "France"})";
  // Runs from the empty cut to all 26 characters. At n = 21 the text ends in "Fra and must give
  // nothing; the closing quote arrives at n = 25. The view points into the whole string, so
  // reading past its length would find the missing letters.
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    const std::string got = CountryOf(std::string_view(whole).substr(0, n));
    EXPECT_TRUE(got.empty() || got == "France") << n;
  }
}

TEST(CountryLookup, OnlyAnAddressGoesIntoTheLookup) {
  struct Case {
    const char* answer;
    const char* address;
  };
  // The address becomes part of the look-up's path, where a slash, ? or # would change the
  // request. Whitespace around it is dropped, but the rest must be one address: two of them, or an
  // octet of 256, give an empty result rather than a partial one.
  const Case cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {" 203.0.113.7\n", "203.0.113.7"},
      {"2001:db8::1", "2001:db8::1"},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
      {"../../admin?x=1#", ""},
      {"203.0.113.7/../x", ""},
      {"256.1.1.1", ""},
      {"<html>busy</html>", ""},
      {"1.2.3.4 5.6.7.8", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EchoedAddress(c.answer), c.address) << c.answer;
}

}  // namespace
}  // namespace VorbelSDK::feedback
