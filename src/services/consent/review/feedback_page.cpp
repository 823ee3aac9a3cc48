/*
 * Builds the page document as text, writes and reads the record a feedback is kept in, and parses
 * the two look-up answers. CreateJSON joins the parts made by the smaller Create functions, with
 * Shape wrapping the plain text properties. KeepFeedback and ReadKeptFeedback share one table of
 * fact names, so a name written is the name looked for. ReadPage walks the same nesting that Shape
 * and CreateCommentJSON write, so a change of that layout has to be matched there.
 */
#include "services/consent/review/feedback_page.hpp"

#include <arpa/inet.h>

#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/json_depth.hpp"
#include "engine/core/json_text.hpp"

namespace VorbelSDK::feedback {
namespace {

using zem::JsonString;

constexpr const char* kBreak = "\r\n";
const std::string kIndent = "    ";

// The value goes through JsonString, which quotes and escapes it, while kind is pasted in as it
// stands and so has to be a plain literal. Shape("title", "a") gives { "title": [ { "text": {
// "content": "a" } } ] }.
std::string Shape(const char* kind, const std::string& value) {
  return std::string("{ \"") + kind + "\": [ { \"text\": { \"content\": " + JsonString(value) + " } } ] }";
}

}  // namespace

std::string ReduceLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // Steps over the LF of a CRLF pair so that the pair counts once: CR LF CR LF becomes two
      // LFs, not four. A lone LF takes the other branch and is copied unchanged.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FormatUtcDate(std::time_t when) {
  std::tm t{};
  // gmtime_r fails when the year does not fit its field; the epoch then stands in, so the result
  // is still a well-formed date.
  if (gmtime_r(&when, &t) == nullptr) return "1970-01-01T00:00:00";
  char buf[80];
  // tm_year counts from 1900 and tm_mon from 0, so 123 and 2 are printed as 2023-03.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return buf;
}

std::string CreateTitleJSON(const std::string& title) { return "\"Name\": " + Shape("title", title); }

std::string CreateDateJSON(const std::string& date) {
  return "\"Date\": { \"date\": { \"start\": " + JsonString(date) + " } }";
}

std::string CreateVersionJSON(const std::string& version) { return "\"Version\": " + Shape("rich_text", version); }

std::string CreateInfosJSON(const PageFacts& f) {
  const std::pair<const char*, const std::string*> infos[] = {
      {"Device", &f.device}, {"ID", &f.installId}, {"OS", &f.os}, {"Country", &f.country}};
  std::string s;
  for (const auto& [key, value] : infos) {
    // The separator goes in front of every entry but the first, so the list ends without a comma.
    // The first entry gets its indent from CreateJSON.
    if (!s.empty()) s += std::string(",") + kBreak + kIndent;
    s += std::string("\"") + key + "\": " + Shape("rich_text", *value);
  }
  return s;
}

std::string CreateCommentJSON(const std::string& comment) {
  std::string s = "\"children\": [";
  s += kBreak;
  s += "    { \"object\": \"block\", \"type\": \"paragraph\", \"paragraph\": { \"rich_text\": [ { \"type\": \"text\", "
       "\"text\": { \"content\": " +
       JsonString(comment) + " } } ] } }";
  s += kBreak;
  s += "  ]";
  return s;
}

std::string CreateJSON(const PageFacts& f, const std::string& feedback) {
  std::string s = "{";
  s += kBreak;
  s += "  \"parent\": { \"database_id\": " + JsonString(f.databaseId) + " },";
  s += kBreak;
  s += "  \"properties\": {";
  s += kBreak;
  // These three members can each end with a comma because the infos always follow them.
  for (const std::string& member :
       {CreateTitleJSON(f.identifier), CreateDateJSON(f.date), CreateVersionJSON(f.version)})
    s += kIndent + member + "," + kBreak;
  s += kIndent + CreateInfosJSON(f) + kBreak;
  s += "  },";
  s += kBreak;
  s += "  " + CreateCommentJSON(ReduceLineBreaks(feedback));
  s += kBreak;
  s += "}";
  s += kBreak;
  return s;
}

namespace {

// The record's facts by name, in one table for writing and reading.
constexpr std::pair<const char*, std::string PageFacts::*> kFactNames[] = {
    {"identifier", &PageFacts::identifier}, {"date", &PageFacts::date},           {"version", &PageFacts::version},
    {"device", &PageFacts::device},         {"installId", &PageFacts::installId}, {"os", &PageFacts::os},
    {"country", &PageFacts::country},
};

// holder[key][0].text.content as the page writes its texts; "" when anything is missing.
std::string TextOf(const nlohmann::json& holder, const char* key) {
  // Each level is tested for its type before it is entered, so a document of another shape gives
  // "" instead of an nlohmann type error.
  if (!holder.is_object()) return {};
  const auto array = holder.find(key);
  if (array == holder.end() || !array->is_array() || array->empty() || !(*array)[0].is_object()) return {};
  const auto text = (*array)[0].find("text");
  if (text == (*array)[0].end() || !text->is_object()) return {};
  const auto content = text->find("content");
  return content != text->end() && content->is_string() ? content->get<std::string>() : std::string();
}

const nlohmann::json& Member(const nlohmann::json& j, const char* key) {
  // One shared null value stands for whatever is missing. Being static it can be returned by
  // reference, and as it is not an object itself, calls to Member can be nested without a check
  // between them.
  static const nlohmann::json kNone;
  if (!j.is_object()) return kNone;
  const auto it = j.find(key);
  return it == j.end() ? kNone : *it;
}

// The feedback and facts of a page document (the database id is left out).
std::optional<KeptFeedback> ReadPage(const nlohmann::json& page) {
  const nlohmann::json& properties = Member(page, "properties");
  const nlohmann::json& children = Member(page, "children");
  // The test for an empty array also covers children[0] below. A missing fact is no failure; it
  // stays an empty string.
  if (!properties.is_object() || !children.is_array() || children.empty()) return std::nullopt;
  KeptFeedback k;
  k.facts.identifier = TextOf(Member(properties, "Name"), "title");
  const nlohmann::json& start = Member(Member(Member(properties, "Date"), "date"), "start");
  if (start.is_string()) k.facts.date = start.get<std::string>();
  k.facts.version = TextOf(Member(properties, "Version"), "rich_text");
  k.facts.device = TextOf(Member(properties, "Device"), "rich_text");
  k.facts.installId = TextOf(Member(properties, "ID"), "rich_text");
  k.facts.os = TextOf(Member(properties, "OS"), "rich_text");
  k.facts.country = TextOf(Member(properties, "Country"), "rich_text");
  k.feedback = TextOf(Member(children[0], "paragraph"), "rich_text");
  return k;
}

}  // namespace

std::string KeepFeedback(const PageFacts& facts, const std::string& feedback) {
  nlohmann::json j;
  j["feedback"] = feedback;
  nlohmann::json& f = j["facts"];
  f = nlohmann::json::object();
  // databaseId is not in the table, so it never enters the record.
  for (const auto& [name, member] : kFactNames) f[name] = facts.*member;
  // Bytes that are not UTF-8 are replaced, as the page does with them.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<KeptFeedback> ReadKeptFeedback(const std::string& record) {
  // The nesting is measured on the raw text, so a record that is too deep is turned away before
  // the parser works on it.
  if (zem::JsonNesting(record) > 32) return std::nullopt;
  const nlohmann::json j = nlohmann::json::parse(record, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  // KeepFeedback writes only "feedback" and "facts" at the top level, so these two keys tell a
  // whole page from a record.
  if (j.contains("parent") && j.contains("properties")) return ReadPage(j);
  const nlohmann::json& text = Member(j, "feedback");
  const nlohmann::json& facts = Member(j, "facts");
  if (!text.is_string() || !facts.is_object()) return std::nullopt;
  KeptFeedback k;
  k.feedback = text.get<std::string>();
  // Only the text and the facts object are required; a fact that is absent or not a string is left
  // empty.
  for (const auto& [name, member] : kFactNames)
    if (const auto v = facts.find(name); v != facts.end() && v->is_string()) k.facts.*member = v->get<std::string>();
  return k;
}

std::string EchoedAddress(std::string_view answer) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!answer.empty() && blank(answer.front())) answer.remove_prefix(1);
  while (!answer.empty() && blank(answer.back())) answer.remove_suffix(1);
  if (answer.empty() || answer.size() > 45) return {};  // the longest IPv6 text form
  // inet_pton needs a terminated string, which a string_view does not promise. The 16 bytes of buf
  // hold an IPv6 address; IPv4 fills 4 of them.
  const std::string text(answer);
  unsigned char buf[16];
  if (inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1) return text;
  return {};
}

std::string CountryOf(std::string_view answer) {
  constexpr std::string_view kName = "country_name";
  constexpr std::string_view kSeparator = "\": \"";
  const std::size_t at = answer.find(kName);
  if (at == std::string_view::npos) return {};
  const std::size_t sep = at + kName.size();
  // sep is at most the answer's size, where substr gives an empty view rather than throwing, so an
  // answer cut off right after the name ends here with "".
  if (answer.substr(sep, kSeparator.size()) != kSeparator) return {};
  const std::size_t begin = sep + kSeparator.size();  // 16 characters after the name's start
  const std::size_t end = answer.find('"', begin);
  if (end == std::string_view::npos) return {};
  return std::string(answer.substr(begin, end - begin));
}

}  // namespace VorbelSDK::feedback
