// The autoplay bot meets the review and feedback dialogs over the game (the review prompt comes
// up on some play days after two minutes): it closes them with their cancel buttons, through
// the touch path, and plays on.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/autoplay_bot.hpp"
#include "app/game_session.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "services/consent/review/vorbel_feedback_manager.hpp"
#include "services/consent/review/vorbel_feedback_prompt.hpp"
#include "services/consent/review/vorbel_review_prompt.hpp"
#include "services/consent/review/vorbel_reviews_manager.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

TEST(AutoplayDialogs, TheBotClosesServiceDialogsAndPlaysOn) {
  const fs::path dataDir = TempDir("e2e-dialogs");
  {
    app::SessionOptions o;
    o.dataDir = dataDir.string();
    o.logToStderr = false;
    o.captureLog = true;
    std::string error;
    auto session = app::GameSession::Open(o, &error);
    ASSERT_NE(session, nullptr) << error;
    Engine& engine = session->engine();
    app::AutoplayBot bot(engine, 1);
    auto* reviews = VorbelSDK::VorbelReviewsManager::Instance();
    auto* feedback = VorbelSDK::VorbelFeedbackManager::Instance();
    ASSERT_TRUE(reviews && feedback);
    bool reviewShown = false, feedbackShown = false;
    for (int i = 0; i < 60 * 60 * 5 && !bot.done() && !bot.failed(); ++i) {
      if (i == 240) {  // mid-drag, most likely
        reviews->Show();
        reviewShown = true;
      }
      if (i == 420) {
        feedback->Show();
        feedbackShown = true;
      }
      bot.BeforeFrame();
      engine.RunFrame(1.0f / 60.0f);
    }
    ASSERT_FALSE(bot.failed()) << bot.failure();
    EXPECT_TRUE(bot.done());
    EXPECT_TRUE(reviewShown && feedbackShown);
    EXPECT_FALSE(reviews->Prompt()->object().activeSelf());
    EXPECT_FALSE(feedback->Prompt()->object().activeSelf());
    int closed = 0;
    for (const std::string& t : Log::CapturedTexts()) closed += t.rfind("autoplay: closing the ", 0) == 0;
    EXPECT_EQ(closed, 2);
  }
  std::error_code ec;
  fs::remove_all(dataDir, ec);
}

}  // namespace
}  // namespace zem::test
