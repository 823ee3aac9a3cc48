// The event shipper against a collector on 127.0.0.1: batches of JSON lines into one table
// per kind, removal only after a 2xx, waits that grow, a refused record isolated, consent
// read at send time, frames that run on while the collector holds a request.
#include "services/shipping/event_shipper.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/store/outbox.hpp"
#include "engine/store/store.hpp"
#include "local_server.hpp"
#include "scene_test.hpp"
#include "services/consent/privacy/vorbel_privacy_manager.hpp"
#include "services/core/player_id.hpp"
#include "services/core/shipped_records.hpp"

namespace zem::test {
namespace {

using nlohmann::json;
using shipping::EventShipper;
using shipping::ShippingSettings;
using ::testing::HasSubstr;

// A collector that keeps what it was sent and answers with the status `answer` picks.
struct Collector {
  struct Request {
    std::string query;
    std::vector<json> rows;
  };
  LocalServer local;
  std::mutex mutex;
  std::vector<Request> requests;
  std::function<int(const std::string& body)> answer = [](const std::string&) { return 200; };
  std::atomic<bool> hold{false};

  Collector() {
    local.server.Post("/", [this](const httplib::Request& req, httplib::Response& res) {
      while (hold && !local.stopping()) local.Linger(0.005);
      const int status = answer(req.body);
      std::lock_guard lock(mutex);
      Request r{req.get_param_value("query"), {}};
      std::size_t at = 0;
      while (at < req.body.size()) {
        std::size_t end = req.body.find('\n', at);
        if (end == std::string::npos) end = req.body.size();
        if (end > at) r.rows.push_back(json::parse(req.body.substr(at, end - at)));
        at = end + 1;
      }
      if (status >= 200 && status < 300) requests.push_back(std::move(r));
      res.status = status;
      res.set_content(status == 200 ? "" : "Code: 27. DB::Exception: Cannot parse input", "text/plain");
    });
  }
  std::vector<Request> Received() {
    std::lock_guard lock(mutex);
    return requests;
  }
  std::size_t Rows(const std::string& table) {
    std::size_t n = 0;
    for (const Request& r : Received())
      if (r.query.find("INSERT INTO " + table + " ") == 0) n += r.rows.size();
    return n;
  }
};

class Shipper : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(collector.local.Start());
  }
  EventShipper& Start(ShippingSettings s = {}) {
    s.collectorUrl = collector.local.Url("/");
    s.batchWaitSeconds = 0;
    EventShipper* shipper = EventShipper::Start(*engine, s);
    EXPECT_NE(shipper, nullptr);
    return *shipper;
  }
  // Frames until pred holds (the network answers in wall time: frames do not wait for it).
  template <class P>
  bool FramesUntil(P pred, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (pred()) return true;
      engine->RunFrame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }
  std::size_t Waiting(const std::string& kind = "") { return Outbox(KeyValueStore::Default()).Count(kind); }

  Collector collector;
};

TEST_F(Shipper, RecordsGoAsJsonLinesToTheirKindsTableAndLeaveOnlyAfterA2xx) {
  EventShipper& shipper = Start();
  std::set<std::string> ids;
  for (int i = 0; i < 3; ++i)
    ids.insert(
        shipper.Enqueue("event", R"({"kind":"progression","status":"Start","p0":")" + std::to_string(i) + "\"}"));
  ids.insert(shipper.Enqueue("ilrd", R"({"network":"sim","revenue":0.01})"));
  shipper.Enqueue("feedback", R"({"text":"not ours"})");
  EXPECT_EQ(Waiting(), 5u);  // durable before anything is sent
  ASSERT_TRUE(FramesUntil([&] { return collector.Rows("zem_events") == 3 && collector.Rows("zem_ilrd") == 1; }));
  ASSERT_TRUE(FramesUntil([&] { return Waiting() == 1; }));
  EXPECT_EQ(Waiting("feedback"), 1u);

  std::set<std::string> shipped;
  for (const auto& r : collector.Received()) {
    EXPECT_THAT(r.query, ::testing::EndsWith(" FORMAT JSONEachRow"));
    for (const json& row : r.rows) {
      shipped.insert(row["id"].get<std::string>());
      EXPECT_EQ(row["player_id"], VorbelSDK::PlayerID::ID());
    }
  }
  EXPECT_EQ(shipped, ids);
  EXPECT_EQ(shipper.stats().recordsSent, 4u);
}

TEST_F(Shipper, AFailedBatchStaysAndWaitsLongerAfterEachFailure) {
  collector.answer = [](const std::string&) { return 503; };
  ShippingSettings s;
  s.firstRetrySeconds = 0.05;
  EventShipper& shipper = Start(s);
  shipper.Enqueue("event", R"({"kind":"design","event_id":"x","value":1})");
  ASSERT_TRUE(FramesUntil([&] { return shipper.stats().batchesFailed >= 3; }));
  auto waiting = Outbox(KeyValueStore::Default()).Peek("event", 10);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_GE(waiting[0].attempts, 3);
  EXPECT_TRUE(collector.Received().empty());

  collector.answer = [](const std::string&) { return 200; };
  ASSERT_TRUE(FramesUntil([&] { return Waiting() == 0; }));
  EXPECT_EQ(collector.Rows("zem_events"), 1u);

  const double expected[] = {0.05, 0.1, 0.2, 0.4};
  for (int attempts = 1; attempts <= 4; ++attempts)
    EXPECT_DOUBLE_EQ(EventShipper::RetryDelay(s, attempts), expected[attempts - 1]) << attempts;
  EXPECT_DOUBLE_EQ(EventShipper::RetryDelay(ShippingSettings{}, 40), 600.0);  // capped
}

// A record the collector cannot take is found by halving the batch; only it waits.
TEST_F(Shipper, ARecordTheCollectorRefusesIsIsolatedAndTheRestIsDelivered) {
  collector.answer = [](const std::string& body) { return body.find("poison") != std::string::npos ? 400 : 200; };
  ShippingSettings s;
  s.firstRetrySeconds = 60;
  EventShipper& shipper = Start(s);
  for (int i = 0; i < 7; ++i) shipper.Enqueue("event", R"({"p0":")" + std::to_string(i) + "\"}");
  shipper.Enqueue("event", R"({"p0":"poison"})");
  std::vector<OutboxRecord> left;
  ASSERT_TRUE(FramesUntil([&] {
    left = Outbox(KeyValueStore::Default()).Peek("event", 10);
    return collector.Rows("zem_events") == 7 && left.size() == 1 && left[0].attempts == 1;
  }));
  EXPECT_THAT(left[0].payload, HasSubstr("poison"));
  engine->RunFrames(30);  // it waits its minute; nothing else is sent meanwhile
  EXPECT_EQ(Outbox(KeyValueStore::Default()).Peek("event", 10)[0].attempts, 1);
}

TEST_F(Shipper, ConsentIsReadWhenABatchIsTakenAndOnlyOneCountsAsOn) {
  struct Case {
    const char* analytics;    // stored AnalyticsTracking ("" = absent)
    const char* advertising;  // stored AdvertisingTracking
    bool events, ilrd;        // shipped
  };
  const Case cases[] = {{"", "", true, true},
                        {"1", "1", true, true},
                        {"0", "", false, true},
                        {"", "0", true, false},
                        {"2", "-1", false, false}};
  EventShipper& shipper = Start();
  std::size_t events = 0, ilrd = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.analytics) + "/" + c.advertising);
    KeyValueStore& store = KeyValueStore::Default();
    store.Delete(EventShipper::kAnalyticsTrackingKey);
    store.Delete(EventShipper::kAdvertisingTrackingKey);
    if (*c.analytics) store.SetInt(EventShipper::kAnalyticsTrackingKey, std::stoi(c.analytics));
    if (*c.advertising) store.SetInt(EventShipper::kAdvertisingTrackingKey, std::stoi(c.advertising));
    shipper.Enqueue("event", R"({"p0":"1"})");
    shipper.Enqueue("ilrd", R"({"revenue":0.5})");
    events += c.events;
    ilrd += c.ilrd;
    shipper.Drain(5);
    EXPECT_EQ(collector.Rows("zem_events"), events);
    EXPECT_EQ(collector.Rows("zem_ilrd"), ilrd);
    // Held, not dropped: allowed again, everything goes.
    store.Delete(EventShipper::kAnalyticsTrackingKey);
    store.Delete(EventShipper::kAdvertisingTrackingKey);
    shipper.Drain(5);
    events = collector.Rows("zem_events");
    ilrd = collector.Rows("zem_ilrd");
    EXPECT_EQ(Waiting(), 0u);
  }
  EXPECT_EQ(events, std::size(cases));
  EXPECT_EQ(ilrd, std::size(cases));
}

// The choices as the privacy manager records them: a refusal holds that kind's records, and
// taking it back lets them go.
TEST_F(Shipper, ThePrivacyManagersRefusalsHoldWhatTheyCover) {
  // Inactive: only its store operations are used, no SDK is reached.
  auto& privacy = engine->CreateObject("Privacy", nullptr, false).AddComponent<VorbelSDK::VorbelPrivacyManager>();
  EventShipper& shipper = Start();
  privacy.SetAdvertisingTrackingOn(false);
  privacy.SetAnalyticsTrackingOn(true);
  shipper.Enqueue(EventShipper::kIlrdKind, R"({"revenue":0.5})");
  shipper.Enqueue(EventShipper::kEventKind, R"({"p0":"1"})");
  shipper.Drain(5);
  EXPECT_EQ(collector.Rows("zem_events"), 1u);
  EXPECT_EQ(collector.Rows("zem_ilrd"), 0u) << "advertising refused: no revenue record with the player id leaves";
  privacy.SetAnalyticsTrackingOn(false);
  shipper.Enqueue(EventShipper::kEventKind, R"({"p0":"2"})");
  shipper.Drain(5);
  EXPECT_EQ(collector.Rows("zem_events"), 1u);
  EXPECT_EQ(Waiting(), 2u);
  privacy.SetAdvertisingTrackingOn(true);
  privacy.SetAnalyticsTrackingOn(true);
  shipper.Drain(5);
  EXPECT_EQ(collector.Rows("zem_events"), 2u);
  EXPECT_EQ(collector.Rows("zem_ilrd"), 1u);
}

// The collector holds the request: frames go on meanwhile (were a frame waiting for the
// network, this test would stand still until the collector let go).
TEST_F(Shipper, FramesRunOnWhileTheCollectorHoldsTheRequest) {
  collector.hold = true;
  EventShipper& shipper = Start();
  shipper.Enqueue("event", R"({"p0":"1"})");
  ASSERT_TRUE(FramesUntil([&] { return web::ActiveTransfers() == 1; }));
  const auto frame = engine->clock().frameCount;
  engine->RunFrames(200);
  EXPECT_EQ(engine->clock().frameCount, frame + 200);
  EXPECT_EQ(Waiting(), 1u);
  collector.hold = false;
  ASSERT_TRUE(FramesUntil([&] { return Waiting() == 0; }));
}

TEST_F(Shipper, RecordsFromOtherThreadsJoinAtTheNextFrame) {
  EventShipper& shipper = Start();
  collector.hold = true;  // nothing leaves while we count
  std::string id;
  std::thread([&] { id = shipper.Enqueue("event", R"({"p0":"x"})"); }).join();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(Waiting(), 0u);
  engine->RunFrame(1.0f / 60);
  EXPECT_EQ(Waiting(), 1u);
  collector.hold = false;
  ASSERT_TRUE(FramesUntil([&] { return collector.Rows("zem_events") == 1; }));
  EXPECT_EQ(collector.Received()[0].rows[0]["id"], id);
}

TEST(ShipperSetup, NoCollectorMakesNothing) {
  Engine engine;
  EXPECT_EQ(EventShipper::Start(engine, ShippingSettings{}), nullptr);
  EXPECT_EQ(EventShipper::Of(engine), nullptr);
}

TEST(ShipperRow, APlainObjectGainsIdAndPlayerAnythingElseShipsWhole) {
  struct Case {
    const char* payload;
    const char* row;
  };
  const Case cases[] = {
      {R"({"kind":"design","value":1.5})", R"({"id":"r1","player_id":"p","kind":"design","value":1.5})"},
      {"  {\n\"a\": {\"id\": 1},\r\n\"b\": [1]\n}  ", R"({"id":"r1","player_id":"p", "a": {"id": 1},  "b": [1] })"},
      {"{}", R"({"id":"r1","player_id":"p"})"},
      {R"({"id":"mine","x":1})", R"({"id":"r1","player_id":"p","payload":"{\"id\":\"mine\",\"x\":1}"})"},
      {R"({"player_id":"other"})", R"({"id":"r1","player_id":"p","payload":"{\"player_id\":\"other\"}"})"},
      {"[1,2]", R"({"id":"r1","player_id":"p","payload":"[1,2]"})"},
      {"{\"a\":\"}", R"({"id":"r1","player_id":"p","payload":"{\"a\":\"}"})"},
      {"not json", R"({"id":"r1","player_id":"p","payload":"not json"})"},
  };
  for (const Case& c : cases) {
    OutboxRecord r;
    r.id = "r1";
    r.payload = c.payload;
    const std::string row = EventShipper::Row(r, "p");
    EXPECT_EQ(row, c.row) << c.payload;
    EXPECT_EQ(row.find('\n'), std::string::npos);
  }
}

// The ad manager's revenue record ships as one plain row: its fields become columns.
TEST(ShipperRow, ARevenueRecordShipsItsFieldsAsColumns) {
  VorbelSDK::AdRevenueRecord record;
  record.time = 1767225600;
  record.network = "Net \"A\"";
  record.ad_unit = "unit";
  record.format = "rewarded";
  record.revenue = 0.0125;
  record.precision = "exact";
  OutboxRecord r;
  r.id = "r1";
  r.payload = record.Payload();
  const json row = json::parse(EventShipper::Row(r, "p"));
  EXPECT_FALSE(row.contains("payload")) << row.dump();
  EXPECT_EQ(row["id"], "r1");
  EXPECT_EQ(row["player_id"], "p");
  std::vector<std::string> names;
  for (const auto& [key, value] : row.items())
    if (key != "id" && key != "player_id") names.push_back(key);
  std::vector<std::string> fields = VorbelSDK::AdRevenueRecord::FieldNames();
  std::sort(fields.begin(), fields.end());
  EXPECT_EQ(names, fields);
  EXPECT_EQ(row["time"], 1767225600);
  EXPECT_EQ(row["network"], "Net \"A\"");
  EXPECT_DOUBLE_EQ(row["revenue"].get<double>(), 0.0125);
  EXPECT_EQ(row["currency"], "USD");
  record.revenue = std::nan("");
  EXPECT_TRUE(json::parse(record.Payload())["revenue"].is_null());
}

TEST(ShipperLog, TheCollectorIsNamedWithoutCredentialsOrQuery) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {{"http://127.0.0.1:8123/", "http://127.0.0.1:8123/"},
                        {"https://user:secret@host:8443/?database=game&password=x", "https://host:8443/"},
                        {"http://host/path@x", "http://host/path@x"}};
  for (const Case& c : cases) {
    Engine engine;
    Engine::CurrentScope current(engine);
    const auto dir = TempDir("shiplog");
    KeyValueStore::OpenDefault((dir / "s.sqlite3").string());
    ShippingSettings s;
    s.collectorUrl = c.url;
    EXPECT_EQ(EventShipper(engine, s).collectorForLog(), c.shown);
  }
}

}  // namespace
}  // namespace zem::test
