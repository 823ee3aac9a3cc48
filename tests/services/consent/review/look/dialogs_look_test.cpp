// The review and feedback dialogs of the default scene drawn offscreen at 720 x 1280: the
// panel over a dimmed game, the lit stars gold, the typed text in the field.
#include <stb_image.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/game_session.hpp"
#include "app/pictures.hpp"
#include "engine/core/engine.hpp"
#include "engine/ui/ui.hpp"
#include "services/consent/review/vorbel_feedback_manager.hpp"
#include "services/consent/review/vorbel_feedback_prompt.hpp"
#include "services/consent/review/vorbel_review_prompt.hpp"
#include "services/consent/review/vorbel_reviews_manager.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

// Opens a full game session, shows each dialog, saves the screen as PNG files and judges the look
// from pixels read back from them. A test steps frames to let the dialog settle, takes a picture
// through the fixture and loads it into a Png, which frees it at the end. Points on the dialogs
// come from the live UI rectangles in canvas units, and At turns them into pixels.
struct Png {
  int w = 0, h = 0;
  unsigned char* px = nullptr;
  explicit Png(const std::string& path) {
    int n = 0;
    // At counts rows from the top, so the loader must not flip them.
    stbi_set_flip_vertically_on_load_thread(0);
    // Four channels are asked for whatever the file has, which is why At steps 4 bytes per pixel.
    // A failed load leaves px null.
    px = stbi_load(path.c_str(), &w, &h, &n, 4);
  }
  ~Png() { stbi_image_free(px); }
  // The pixel at a point of the canvas (1920 units tall, origin bottom-left).
  const unsigned char* At(Vec2 canvas) const {
    // With h = 1280 the scale is 2/3: canvas (20, 1000) becomes column 13 and row 1280 - 1 - 666 =
    // 613. The point must lie inside the picture.
    const float s = float(h) / kCanvasHeight;
    const int x = int(canvas.x * s), y = h - 1 - int(canvas.y * s);
    return px + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
  }
};

class DialogsLook : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = TempDir("review-look");
    const char* keep = std::getenv("ZEM_REVIEW_PICTURES");
    // Unset or empty, the variable leaves the pictures in dataDir, which TearDown deletes; a
    // separate folder named there is kept.
    pictures = keep && *keep ? fs::path(keep) : dataDir;
    fs::create_directories(pictures);
    app::SessionOptions o;
    o.dataDir = dataDir.string();
    o.logToStderr = false;
    o.screen = {720, 1280};
    std::string error;
    session = app::GameSession::Open(o, &error);
    ASSERT_NE(session, nullptr) << error;
    shots = std::make_unique<app::Pictures>(session->engine(), nullptr);
    Frames(30);
  }
  void TearDown() override {
    // The picture taker was built on the session's engine, so it goes first.
    shots.reset();
    session.reset();
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }
  void Frames(int n) { session->engine().RunFrames(n, 1.0f / 60); }
  std::string Take(const std::string& name) {
    const std::string path = (pictures / (name + ".png")).string();
    std::string error;
    EXPECT_TRUE(shots->Take(path, &error)) << error;
    EXPECT_EQ(shots->Flush(), "");
    return path;
  }
  static Vec2 CentreOf(const Component* c) { return c->object().GetComponent<RectTransform>()->CanvasRect().center(); }
  // Runs from 0 to 765, alpha left out; a threshold written 3 * 240 is an average of 240 per
  // channel.
  static int Brightness(const unsigned char* p) { return p[0] + p[1] + p[2]; }

  fs::path dataDir, pictures;
  std::unique_ptr<app::GameSession> session;
  std::unique_ptr<app::Pictures> shots;
};

TEST_F(DialogsLook, TheReviewDialogOverTheGame) {
  const std::string before = Take("game");
  auto* reviews = VorbelSDK::VorbelReviewsManager::Instance();
  ASSERT_NE(reviews, nullptr);
  VorbelSDK::VorbelReviewPrompt* prompt = reviews->Prompt();
  reviews->Show();
  Frames(40);
  prompt->stars[3]->Click();
  Frames(40);
  const std::string path = Take("review-dialog");

  const Png game(before), shot(path);
  ASSERT_NE(shot.px, nullptr);
  const Vec2 corner(20, 1000);  // beside the panel, above the banner
  EXPECT_LT(Brightness(shot.At(corner)), Brightness(game.At(corner)) - 60) << "the game is dimmed";
  const Object* panel = prompt->object().children().front();
  const Vec2 title = panel->Find("Title")->GetComponent<RectTransform>()->CanvasRect().min + Vec2(10, 10);
  EXPECT_GT(Brightness(shot.At(title)), 3 * 240) << "the panel is white";
  const unsigned char* lit = shot.At(CentreOf(prompt->stars[3]));
  EXPECT_GT(lit[0], 200);
  // White would pass the red check too; the low blue is what makes it gold.
  EXPECT_LT(lit[2], 100) << "the fourth star is lit gold";
  const unsigned char* unlit = shot.At(CentreOf(prompt->stars[4]));
  EXPECT_GT(Brightness(unlit), 3 * 200) << "the fifth is only outlined: its middle is the panel";
}

TEST_F(DialogsLook, TheFeedbackDialogWithTypedText) {
  auto* feedback = VorbelSDK::VorbelFeedbackManager::Instance();
  ASSERT_NE(feedback, nullptr);
  feedback->Show();
  Frames(40);
  // The text goes to the UI system and nothing clicks the field first, so it arrives only if
  // showing the dialog has focused the field.
  session->engine().System<UiSystem>().TypeText("The last sock will not go in the bin");
  Frames(2);
  const std::string path = Take("feedback-dialog");
  const Png shot(path);
  ASSERT_NE(shot.px, nullptr);
  const Text* typed = feedback->Prompt()->description->textComponent;
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->text, "The last sock will not go in the bin");
  // Somewhere along the first line of the field there is dark text.
  const Rect2 r = typed->object().GetComponent<RectTransform>()->CanvasRect();
  int darkest = 3 * 255;
  // Strokes are thin, so the strip is sampled every 2 canvas units, about 1.3 pixels, and the
  // darkest sample counts.
  for (float x = r.min.x; x < r.min.x + 400; x += 2)
    for (float y = r.max.y - 60; y < r.max.y - 4; y += 2) darkest = std::min(darkest, Brightness(shot.At({x, y})));
  EXPECT_LT(darkest, 3 * 120);

  // As much as the field takes stays inside it: its bottom edge is free of text.
  std::string longer;
  while (longer.size() < 300) longer += " and the lamp keeps falling over";
  // Ten rounds of 32 characters make 320; after the 36 already typed only 204 of them fit, as the
  // text stops at 240.
  session->engine().System<UiSystem>().TypeText(longer);
  Frames(2);
  const std::string full = Take("feedback-dialog-full");
  EXPECT_EQ(typed->text.size(), 240u);
  const Png all(full);
  ASSERT_NE(all.px, nullptr);
  const Rect2 field = feedback->Prompt()->description->object().GetComponent<RectTransform>()->CanvasRect();
  // Holds the darkest sample of a strip 4 to 24 units above the field's bottom edge; dark text
  // running over would pull it under 600.
  int below = 3 * 255;
  for (float x = field.min.x + 40; x < field.max.x - 40; x += 2)
    for (float y = field.min.y + 4; y < field.min.y + 24; y += 2) below = std::min(below, Brightness(all.At({x, y})));
  EXPECT_GT(below, 3 * 200);
}

}  // namespace
}  // namespace zem::test
