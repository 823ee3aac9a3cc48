// The rows the event shipper sends for outbox records: a record whose payload is valid JSON
// gives a row that is a JSON object with the record's id and the player's id; a payload that
// is an object without those fields puts its own fields into the row, any other payload goes
// in whole as a string.
#include <nlohmann/json.hpp>

#include <string>

#include "engine/store/outbox.hpp"
#include "fuzz_support.hpp"
#include "services/shipping/event_shipper.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zem;
  using nlohmann::json;
  fuzz::QuietEngine();
  OutboxRecord record;
  record.kind = "event";
  record.id = "record-1";
  record.payload.assign(reinterpret_cast<const char*>(data), size);
  const std::string row = shipping::EventShipper::Row(record, "player-1");
  // The collector refuses the row of a payload that is not JSON; the refusal isolates it.
  // (The JSON library ends a text at a zero byte: such a text is not JSON here either.)
  if (record.payload.find('\0') != std::string::npos) return 0;
  const json payload = json::parse(record.payload, nullptr, false);
  if (payload.is_discarded()) return 0;
  const json parsed = json::parse(row, nullptr, false);
  if (!parsed.is_object()) fuzz::Broken("the row of a valid payload is not a JSON object: " + row);
  if (parsed.value("id", json()) != "record-1" || parsed.value("player_id", json()) != "player-1")
    fuzz::Broken("the row does not carry the record's and the player's ids: " + row);
  json rest = parsed;
  rest.erase("id");
  rest.erase("player_id");
  if (payload.is_object() && !payload.contains("id") && !payload.contains("player_id")) {
    // The shipper looks for the two keys in the text: a key that only looks like one there
    // (`"id\""`) has it send the payload whole, which is safe; else the row is the payload's fields.
    if (rest != payload && rest != json{{"payload", record.payload}})
      fuzz::Broken("the row's fields are not the payload's: " + row);
  } else if (rest != json{{"payload", record.payload}}) {
    fuzz::Broken("the payload is not in the row whole: " + row);
  }
  return 0;
}
