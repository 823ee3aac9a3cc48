#pragma once
// The page document a feedback becomes in the Notion database, and the small parsers of the
// country look-up. Pure functions: no engine, no I/O.
//
// The document is one JSON object (UTF-8; lines broken with CRLF, indented with spaces):
//   "parent"     { "database_id": <database id> }
//   "properties" seven members in this order: "Name" (title), "Date" (date), "Version",
//                "Device", "ID", "OS", "Country" (rich text)
//   "children"   one paragraph block holding the feedback text
// Every value is a JSON string with standard escaping. Bytes that are not UTF-8 become U+FFFD,
// so the document is valid JSON whatever the text holds.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace VorbelSDK::feedback {

// What a page says besides the feedback text.
struct PageFacts {
  std::string databaseId;
  std::string identifier;  // the application's package identifier ("Name")
  std::string date;        // FormatUtcDate of the moment of filing ("Date")
  std::string version;
  std::string device;
  std::string installId;  // the attribution SDK's id of this install ("ID")
  std::string os;
  std::string country;
};

// A feedback as the device keeps it until it is delivered: what the player wrote and the facts
// of the moment of filing, but no database id. The page is built from it with the settings of
// the run that sends it, so feedback filed while feedback was off goes to the database named
// later. Stored as JSON: { "feedback": <text>, "facts": { "identifier", "date", "version",
// "device", "installId", "os", "country" } }.
struct KeptFeedback {
  PageFacts facts;  // databaseId empty
  std::string feedback;
};
std::string KeepFeedback(const PageFacts& facts, const std::string& feedback);
// A kept record: the form above, or a whole page document as earlier versions kept it (its
// database id is dropped, its feedback and facts taken from the page). nullopt when it is
// neither.
std::optional<KeptFeedback> ReadKeptFeedback(const std::string& record);

// CRLF, a lone CR and a lone LF each become one LF.
std::string ReduceLineBreaks(std::string_view text);
// "2023-03-07T14:05:09": UTC, no fraction, no zone.
std::string FormatUtcDate(std::time_t when);

// The parts of the document, each as `"Key": {...}` without a trailing comma.
std::string CreateTitleJSON(const std::string& title);      // "Name"
std::string CreateDateJSON(const std::string& date);        // "Date"
std::string CreateVersionJSON(const std::string& version);  // "Version"
// "Device", "ID", "OS" and "Country", in that order, each on a line of its own.
std::string CreateInfosJSON(const PageFacts& facts);
// The "children" member with the comment as its one paragraph (line breaks as given).
std::string CreateCommentJSON(const std::string& comment);
// The whole document; the feedback's line breaks are reduced first.
std::string CreateJSON(const PageFacts& facts, const std::string& feedback);

// The IP-echo answer as an address for the look-up: the text without surrounding blanks when
// it is a valid IPv4 or IPv6 address, else "".
std::string EchoedAddress(std::string_view answer);
// The country of a look-up answer: the text after the first "country_name" and `": "` up to
// the next quotation mark. "" when the name is missing, something else follows it, or the
// answer ends first. Never reads past the end of the answer.
std::string CountryOf(std::string_view answer);

}  // namespace VorbelSDK::feedback
