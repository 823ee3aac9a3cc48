#include "services/consent/review/feedback_page.hpp"

#include <arpa/inet.h>

#include <cstdio>
#include <utility>

#include "engine/core/json_text.hpp"

namespace VorbelSDK::feedback {
namespace {

using zem::JsonString;

constexpr const char* kBreak = "\r\n";
const std::string kIndent = "    ";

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
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string FormatUtcDate(std::time_t when) {
  std::tm t{};
  if (gmtime_r(&when, &t) == nullptr) return "1970-01-01T00:00:00";
  char buf[80];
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

std::string EchoedAddress(std::string_view answer) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!answer.empty() && blank(answer.front())) answer.remove_prefix(1);
  while (!answer.empty() && blank(answer.back())) answer.remove_suffix(1);
  if (answer.empty() || answer.size() > 45) return {};  // the longest IPv6 text form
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
  if (answer.substr(sep, kSeparator.size()) != kSeparator) return {};
  const std::size_t begin = sep + kSeparator.size();  // 16 characters after the name's start
  const std::size_t end = answer.find('"', begin);
  if (end == std::string_view::npos) return {};
  return std::string(answer.substr(begin, end - begin));
}

}  // namespace VorbelSDK::feedback
