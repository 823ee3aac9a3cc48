// Ad revenue: every revenue notification becomes one impression-level record in the store's
// outbox, which keeps it across a restart until a sender confirms delivery.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ads_fixture.hpp"
#include "engine/store/outbox.hpp"
#include "engine/store/store.hpp"
#include "services/core/shipped_records.hpp"

namespace zem::test {
namespace {

using nlohmann::json;

// Accepts exactly 32 lowercase hex digits; uppercase letters, dashes or any other length fail.
bool IsHex32(const std::string& s) {
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class RevenueTest : public AdsManagerTest {
 protected:
  // Peek leaves the records in place, so the tests can call this repeatedly while they wait. At
  // most 100 are returned.
  std::vector<OutboxRecord> Records() { return Outbox(KeyValueStore::Default()).Peek("ilrd", 100); }
};

TEST_F(RevenueTest, EachRevenueNotificationIsOneRecordInTheOutboxThatSurvivesARestart) {
  // The settings give the application identifier and the revenue; they are read when the
  // manager is created, so its object starts inactive until the field is set.
  auto& m = engine->CreateObject("Ads", nullptr, false).AddComponent<VorbelAdvertisingManager>();
  const auto settings = dataDir / "ads.json";
  std::ofstream(settings) << R"({"applicationIdentifier": "com.zem.test",
      "ads": {"android": {"interstitial": "int", "banner": "ban", "rewarded": "rew"}}})";
  auto script = sdk::AdScript::FromJson(R"({"initializeSeconds": 0, "loadSeconds": 0, "headlessCloseSeconds": 1,
      "countdownSeconds": 1, "consentDialogState": "applies", "networkName": "Test Net",
      "interstitial": {"revenue": 0.015, "revenuePrecision": "exact"},
      "banner": {"revenue": 0.0004, "revenuePrecision": "estimated"}})",
                                        nullptr);
  ASSERT_TRUE(script);
  ads->SetScript(*script);
  m.SettingsFile = settings.string();
  m.initializeByDefault = true;
  m.object().SetActive(true);
  RunUntilUp();
  ASSERT_TRUE(RunUntil([&] { return ads->IsInterstitialReady("int") && Records().size() == 1; }));
  m.ShowInterstitialAd();
  ASSERT_TRUE(RunUntil([&] { return Records().size() == 2; }, 10));

  const double now =
      double(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count()) /
      1000.0;
  const auto records = Records();
  const json banner = json::parse(records[0].payload);
  EXPECT_EQ(banner["format"], "banner");
  EXPECT_EQ(banner["ad_unit"], "ban");
  EXPECT_EQ(banner["precision"], "estimated");

  // The fields are the collector's columns; the id is the record's and the player id is
  // added only when it is shipped.
  const OutboxRecord& r = records[1];
  EXPECT_EQ(r.kind, "ilrd");
  EXPECT_TRUE(IsHex32(r.id)) << r.id;
  EXPECT_NE(r.id, records[0].id);
  const json j = json::parse(r.payload);
  EXPECT_EQ(j["ad_unit"], "int");
  EXPECT_EQ(j["format"], "interstitial");
  EXPECT_EQ(j["network"], "Test Net");
  EXPECT_EQ(j["network_placement"], "test-interstitial-placement");
  EXPECT_EQ(j["placement"], "");
  EXPECT_TRUE(j["creative_id"].is_string() && !j["creative_id"].get<std::string>().empty());
  EXPECT_DOUBLE_EQ(j["revenue"].get<double>(), 0.015);
  EXPECT_EQ(j["currency"], "USD");
  EXPECT_EQ(j["precision"], "exact");
  EXPECT_EQ(j["application_id"], "com.zem.test");
  EXPECT_EQ(j["consent_dialog_state"], "applies");
  EXPECT_FALSE(j.contains("id") || j.contains("player_id")) << j.dump();
  EXPECT_NEAR(j["time"].get<double>(), now, 60);
  std::vector<std::string> names;
  for (const auto& [key, value] : j.items()) names.push_back(key);
  std::vector<std::string> fields = VorbelSDK::AdRevenueRecord::FieldNames();
  std::sort(fields.begin(), fields.end());
  EXPECT_EQ(names, fields) << j.dump();

  // The next run with the same data directory finds both records waiting.
  const std::string payload = r.payload;
  NewEngine();
  Log::SetStderr(false);
  KeyValueStore::OpenDefault((dataDir / "store.sqlite3").string());
  const auto kept = Records();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].id, r.id);
  EXPECT_EQ(kept[1].payload, payload);
}

TEST_F(RevenueTest, AdsWithoutRevenueAddNothing) {
  MakeStarted();
  ASSERT_TRUE(RunUntil([&] { return ads->IsInterstitialReady("int"); }));
  // Leaves time for a late notification; checking right after the load could pass too early.
  Run(10);
  EXPECT_TRUE(Records().empty()) << "the fixture's script pays nothing";
}

}  // namespace
}  // namespace zem::test
