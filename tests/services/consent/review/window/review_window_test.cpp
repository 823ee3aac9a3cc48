// The default scene in a (hidden) window, driven by the window's own key events: S opens the
// review dialog, F the feedback dialog, whose description takes typed text and Ctrl+V; while
// the field has the focus, letters are text, not debug keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/game_app.hpp"
#include "app/game_session.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"
#include "services/consent/review/vorbel_feedback_manager.hpp"
#include "services/consent/review/vorbel_feedback_prompt.hpp"
#include "services/consent/review/vorbel_review_prompt.hpp"
#include "services/consent/review/vorbel_reviews_manager.hpp"
#include "support/session_window.hpp"

namespace zem::test {
namespace {

class ReviewWindowTest : public SessionWindowTest {
 protected:
  ReviewWindowTest() : SessionWindowTest("review-window") {}
  void SetUp() override {
    SessionWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Frames(10);
  }
  static void Key(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
};

TEST_F(ReviewWindowTest, DebugKeysOpenTheDialogsAndTheFieldTakesTypingAndPaste) {
  auto* review = VorbelSDK::VorbelReviewsManager::Instance()->Prompt();
  auto* feedback = VorbelSDK::VorbelFeedbackManager::Instance()->Prompt();
  Key(SDLK_s);
  Frames(30);
  EXPECT_TRUE(review->object().activeSelf());
  review->cancel->Click();
  Frames(30);
  EXPECT_FALSE(review->object().activeSelf());

  Key(SDLK_f);
  Frames(30);
  ASSERT_TRUE(feedback->object().activeSelf());
  Text("so");
  Key(SDLK_s);  // a letter typed into the field opens nothing
  Text("s");
  Frames(2);
  EXPECT_FALSE(review->object().activeSelf());
  if (SDL_SetClipboardText(" the lamp falls\nover") == 0) {
    Key(SDLK_v, KMOD_LCTRL);
    Frames(2);
    EXPECT_EQ(feedback->description->text, "sos the lamp falls\nover");  // the description has lines
    Key(SDLK_RETURN);                                                    // Enter breaks the line
    Text("ok");
    Frames(2);
    EXPECT_EQ(feedback->description->text, "sos the lamp falls\nover\nok");
  } else {
    ADD_FAILURE() << "no clipboard here: " << SDL_GetError();
  }
}

}  // namespace
}  // namespace zem::test
