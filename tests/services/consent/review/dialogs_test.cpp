// The review and feedback dialogs of the default scene: ratings, stars, the show and hide
// animations on the game clock, the feedback text.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "review_scene.hpp"

namespace zem::test {
namespace {

using VorbelSDK::VorbelReviewPrompt;

class Dialogs : public ReviewScene {
 protected:
  void SetUp() override {
    ReviewScene::SetUp();
    ASSERT_TRUE(Load());
  }
  // Shows the review dialog with callbacks that note what they get, and lets it settle.
  void ShowReview(bool settle = true) {
    reviewPrompt->Show([this](std::int32_t r) { reported = r; }, [this] { ++cancels; });
    if (settle) Step(60);
  }
  bool Lit(int star) const {
    const Image* image = reviewPrompt->stars[std::size_t(star)]->object().GetComponent<Image>();
    return image->color == reviewPrompt->starsSelected && image->texturePath == reviewPrompt->starsSelectedSprite;
  }
  bool Dim(int star) const {
    const Image* image = reviewPrompt->stars[std::size_t(star)]->object().GetComponent<Image>();
    return image->color == reviewPrompt->starsFaded && image->texturePath == reviewPrompt->starsSprite;
  }

  std::optional<std::int32_t> reported;
  int cancels = 0;
};

TEST_F(Dialogs, TheSceneGivesFiveStarsAndBothDialogsStartHidden) {
  EXPECT_EQ(reviewPrompt->stars.size(), 5u);
  EXPECT_FALSE(Shown(reviewPrompt));
  EXPECT_FALSE(Shown(feedbackPrompt));
  EXPECT_GT(reviewPrompt->fadeInBounce.Evaluate(0.65f), 1.0f);  // the show bounce overshoots
}

TEST_F(Dialogs, ValidatingWithoutAStarReportsZeroThenThePreviousRating) {
  ShowReview();
  reviewPrompt->validate->Click();
  EXPECT_EQ(reported, 0);
  Step(60);
  EXPECT_FALSE(Shown(reviewPrompt));  // faded out and put away

  ShowReview();
  reviewPrompt->stars[3]->Click();
  reviewPrompt->validate->Click();
  EXPECT_EQ(reported, 4);
  Step(60);

  reported.reset();
  ShowReview();
  EXPECT_TRUE(Lit(3));  // the stars look as they were left
  reviewPrompt->validate->Click();
  EXPECT_EQ(reported, 4);
  EXPECT_EQ(cancels, 0);

  ShowReview();
  reviewPrompt->cancel->Click();
  EXPECT_EQ(cancels, 1);
}

TEST_F(Dialogs, StarThreeThenStarOne) {
  ShowReview();
  reviewPrompt->stars[2]->Click();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Lit(i), i < 3) << i;
  Step(6);  // 0.1 s into star 3's bounce
  const float three = Scale(reviewPrompt->stars[2]);
  EXPECT_GT(three, 1.05f);

  reviewPrompt->stars[0]->Click();
  EXPECT_TRUE(Lit(0));
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(Dim(i)) << i;
  Step(3);
  EXPECT_NE(Scale(reviewPrompt->stars[2]), three);  // still bouncing: not stopped by the other star
  EXPECT_GT(Scale(reviewPrompt->stars[0]), 1.0f);
  Step(30);
  EXPECT_FLOAT_EQ(Scale(reviewPrompt->stars[2]), reviewPrompt->starsBounce.Evaluate(1));
  EXPECT_FLOAT_EQ(Scale(reviewPrompt->stars[0]), reviewPrompt->starsBounce.Evaluate(1));
  EXPECT_EQ(reviewPrompt->Rating(), 1);
}

TEST_F(Dialogs, ShowDuringAFadeOutKeepsTheDialog) {
  ShowReview();
  reviewPrompt->cancel->Click();
  Step(6);
  const float fading = Alpha(reviewPrompt);
  EXPECT_LT(fading, 1.0f);
  EXPECT_GT(fading, 0.0f);
  ShowReview(false);
  EXPECT_FLOAT_EQ(Alpha(reviewPrompt), 0.0f);  // the show fade's first step
  Step(60);                                    // far past the fade-out's end
  EXPECT_TRUE(Shown(reviewPrompt));
  EXPECT_FLOAT_EQ(Alpha(reviewPrompt), 1.0f);
  EXPECT_FLOAT_EQ(PanelScale(reviewPrompt), reviewPrompt->fadeInBounce.Evaluate(1));
}

TEST_F(Dialogs, AnimationsRunOnTheScaledGameClock) {
  // Duration 0: the end at once, with the curve's value at 1.
  reviewPrompt->fadeInDuration = 0;
  ShowReview(false);
  EXPECT_FLOAT_EQ(Alpha(reviewPrompt), 1.0f);
  EXPECT_FLOAT_EQ(PanelScale(reviewPrompt), reviewPrompt->fadeInBounce.Evaluate(1));

  // A frozen clock holds the animation; a late frame ends it exactly at its end values.
  reviewPrompt->fadeInDuration = 0.35f;
  engine->SetTimeScale(0);
  ShowReview(false);
  Step(30);
  EXPECT_FLOAT_EQ(Alpha(reviewPrompt), 0.0f);
  EXPECT_FLOAT_EQ(PanelScale(reviewPrompt), reviewPrompt->fadeInBounce.Evaluate(0));
  engine->SetTimeScale(1);
  Step(1, 0.1f);
  const float partway = Alpha(reviewPrompt);
  EXPECT_GT(partway, 0.0f);
  EXPECT_LT(partway, 1.0f);
  Step(1, 5.0f);
  EXPECT_FLOAT_EQ(Alpha(reviewPrompt), 1.0f);
}

TEST_F(Dialogs, FeedbackDialogPassesTheTextAndKeepsIt) {
  std::optional<std::string> sent;
  auto show = [&] {
    feedbackPrompt->Show([&](const std::string& text) { sent = text; });
    Step(30);
  };
  show();
  EXPECT_TRUE(Shown(feedbackPrompt));
  EXPECT_EQ(engine->System<UiSystem>().focusedField, feedbackPrompt->description);
  feedbackPrompt->validate->Click();
  EXPECT_EQ(sent, "");  // an empty description goes on unchanged
  Step(60);
  EXPECT_FALSE(Shown(feedbackPrompt));

  sent.reset();
  show();
  engine->System<UiSystem>().TypeText("The bin is hard to hit");
  feedbackPrompt->cancel->Click();
  Step(60);
  EXPECT_FALSE(sent.has_value());  // cancelling passes nothing
  EXPECT_FALSE(Shown(feedbackPrompt));

  show();
  EXPECT_EQ(feedbackPrompt->description->text, "The bin is hard to hit");  // kept for this showing
  feedbackPrompt->validate->Click();
  EXPECT_EQ(sent, "The bin is hard to hit");

  // Show during its fade-out keeps it, as with the review dialog.
  Step(5);
  show();
  Step(60);
  EXPECT_TRUE(Shown(feedbackPrompt));
  EXPECT_FLOAT_EQ(Alpha(feedbackPrompt), 1.0f);
}

// A second tap on a dialog's button while the dialog fades out (0.25 s) answers nothing more:
// one showing files one feedback, reports one rating, cancels once.
TEST_F(Dialogs, ADoubleTapDuringTheFadeOutAnswersOnce) {
  int pages = 0;
  struct Case {
    const char* name;
    std::function<void()> show;
    std::function<void()> tap;
    std::function<int()> answers;
  };
  const Case cases[] = {
      {"feedback send", [&] { feedbackPrompt->Show([&](const std::string&) { ++pages; }); },
       [&] { feedbackPrompt->validate->Click(); }, [&] { return pages; }},
      {"rate", [&] { reviewPrompt->Show([&](std::int32_t) { ++pages; }, [&] { ++cancels; }); },
       [&] { reviewPrompt->validate->Click(); }, [&] { return pages; }},
      {"review cancel", [&] { ShowReview(false); }, [&] { reviewPrompt->cancel->Click(); }, [&] { return cancels; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pages = 0;
    cancels = 0;
    c.show();
    Step(60);
    c.tap();
    Step(3);  // 0.05 s into the fade-out
    c.tap();
    EXPECT_EQ(c.answers(), 1);
    Step(60);
    c.show();  // the next showing answers again
    Step(60);
    c.tap();
    EXPECT_EQ(c.answers(), 2);
    Step(60);
  }
}

}  // namespace
}  // namespace zem::test
