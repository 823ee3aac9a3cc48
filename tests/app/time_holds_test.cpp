// The game's three holds on scaled time meeting through their own code: the privacy pages'
// wait, the ad break's wait for its interstitial and the social SDK's cover over the game.
// Whatever order they start and end in, scaled time stands while any of them is up and runs
// again at the game's scale once the last one is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ad_break.hpp"
#include "app/consent_wait.hpp"
#include "engine/core/object.hpp"
#include "game/flow/zem_state.hpp"
#include "game/ui/zem_fb.hpp"
#include "sdk/social/social_sdk.hpp"
#include "services/ads/ads_fixture.hpp"
#include "support/scene_test.hpp"
#include "support/start_end_orders.hpp"

namespace zem::test {
namespace {

using app::AdBreak;
using app::ConsentWait;
using Manager = VorbelSDK::VorbelAdvertisingManager;

// One of the holds, started and ended the way the game does it.
struct Holder {
  std::string name;
  std::function<void()> start, end;
  std::function<bool()> up;
};

class TimeHoldsTest : public AdsManagerTest {
 protected:
  void SetUp() override {
    AdsManagerTest::SetUp();
    // A shown interstitial stays until the test closes it.
    Script(R"({"initializeSeconds": 0, "loadSeconds": 0, "countdownSeconds": 0, "headlessCloseSeconds": 1000})");
  }

  // The privacy pages' object, shut: activating it is what the pages do when they show.
  Holder Consent() {
    Object& pages = engine->CreateObject("PrivacyCanvas", nullptr, false);
    ConsentWait* wait = &pages.AddComponent<ConsentWait>();
    return {"consent", [&pages] { pages.SetActive(true); }, [&pages] { pages.SetActive(false); },
            [wait] { return wait->holding(); }};
  }
  // The social SDK's stand-in, started, and its cover over the game.
  Holder Social() {
    auto made = std::make_unique<sdk::DesktopSocial>(sdk::SocialSettings{});
    sdk::DesktopSocial* social = made.get();
    sdk::Social::Use(*engine, std::move(made));
    engine->CreateObject("Social").AddComponent<Zem_fb>();
    Run(30);
    EXPECT_TRUE(social->IsInitialized());
    auto covered = std::make_shared<bool>(false);
    return {"social", [social, covered] { social->SetGameShown(false), *covered = true; },
            [social, covered] { social->SetGameShown(true), *covered = false; }, [covered] { return *covered; }};
  }
  // The ad manager over the stand-in and the break beside it: a won level left through the
  // panel's next button asks for an interstitial; the player's close ends it.
  Holder Ad() {
    MakeStarted();
    Run(4);
    AdBreak* b = &engine->CreateObject("Break").AddComponent<AdBreak>();
    Run(1);
    return {"ad",
            [b] {
              Manager::timeSinceLastInterstitialAd = 100.0f;
              Zem_State::DoAction("main", "start_win");
              b->AfterNext();
            },
            [this] { ads->CloseAd(); }, [b] { return b->holding(); }};
  }
};

// Every order of starting and ending two holds: after each step the holds are up as the order
// says, and over the next frames scaled time moves exactly when none is.
void PlayEveryOrder(Engine& engine, std::vector<Holder> holders, const std::function<void(int)>& run) {
  const int n = int(holders.size());
  const std::vector<StartEndOrder> orders = StartEndOrders(n);
  ASSERT_EQ(orders.size(), n == 2 ? 6u : 90u);
  for (const auto& order : orders) {
    std::string name;
    for (auto [who, start] : order) name += (start ? "+" : "-") + holders[who].name + " ";
    SCOPED_TRACE(name);
    std::vector<bool> up(n, false);
    for (auto [who, start] : order) {
      (start ? holders[who].start : holders[who].end)();
      up[who] = start;
      for (int f = 0; f < 10 && holders[who].up() != start; ++f) run(1);  // an ad's close lands a frame later
      for (int i = 0; i < n; ++i) ASSERT_EQ(holders[i].up(), up[i]) << holders[i].name;
      const bool any = std::find(up.begin(), up.end(), true) != up.end();
      const double t0 = engine.clock().time;
      run(3);
      EXPECT_EQ(engine.clock().time > t0, !any) << "after " << (start ? "+" : "-") << holders[who].name;
      EXPECT_EQ(engine.clock().timeScale, any ? 0.0f : 1.0f);
    }
  }
}

TEST_F(TimeHoldsTest, TheSocialCoverAndThePrivacyPagesInEveryOrder) {
  PlayEveryOrder(*engine, {Consent(), Social()}, [this](int f) { Run(f); });
}

TEST_F(TimeHoldsTest, TheAdBreakAndThePrivacyPagesInEveryOrder) {
  PlayEveryOrder(*engine, {Ad(), Consent()}, [this](int f) { Run(f); });
}

TEST_F(TimeHoldsTest, AllThreeInEveryOrder) {
  PlayEveryOrder(*engine, {Ad(), Consent(), Social()}, [this](int f) { Run(f); });
}

// The game's own slower time under the holds is what comes back.
TEST_F(TimeHoldsTest, TheGamesOwnScaleReturnsAfterTheLastHold) {
  Holder consent = Consent(), social = Social();
  engine->SetTimeScale(0.5f);
  consent.start();
  social.start();
  consent.end();
  Run(2);
  EXPECT_EQ(engine->clock().timeScale, 0.0f) << "the cover still stands";
  social.end();
  EXPECT_EQ(engine->clock().timeScale, 0.5f);
}

}  // namespace
}  // namespace zem::test
