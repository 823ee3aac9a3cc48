// The room as the level began, on the level-complete panel: its picture is asked for shortly
// after the level starts (not when it ends), of the room's part of the screen, winning shows
// it and the next level hides it and takes its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/device/frame_snapshot.hpp"
#include "game/flow/zem_main_fixture.hpp"
#include "game/ui/zem_before_picture.hpp"

namespace zem::test {
namespace {

struct Asked {
  int frame;  // frames after the level's first
  FrameSnapshot::Region region;
  std::shared_ptr<Texture> picture;  // the one handed back
};

class BeforePictureTest : public ZemMainTest {
 protected:
  // The fixture scene with a before card on its canvas (its picture 300 × 341 units, as the
  // game's), the camera framed for a 9:16 phone, and a taker that records every request and
  // hands a fresh picture back at once; then the first frame.
  void LoadWithCard(int width, int height) {
    engine->screen = {width, height};
    KeyValueStore::Default().SetInt("Zem_cleaner_004__current_level", 1);  // NoDirt: the wash ends at once
    data::LoadResult r = data::LoadScene(*engine, ScenePath());
    ASSERT_TRUE(r.ok) << r.error;
    main = engine->Find("Game")->GetComponent<Zem_Main>();
    auto* camera = engine->Find("Camera")->GetComponent<Camera>();
    camera->designAspect = 0.5625f;
    camera->maxZoom = 1.2f;

    Object& holder = engine->CreateObject("Before", engine->Find("Canvas"));
    holder.AddComponent<RectTransform>().sizeDelta = {330, 420};
    Object& card = engine->CreateObject("Card", &holder);
    card.AddComponent<RectTransform>();
    Object& picture = engine->CreateObject("Picture", &card);
    picture.AddComponent<RectTransform>().sizeDelta = {300, 341};
    auto& image = picture.AddComponent<Image>();
    card.SetActive(false);
    before = &holder.AddComponent<Zem_BeforePicture>();
    before->_CARD = &card;
    before->_PICTURE = &image;
    before->_CAMERA = camera;

    FrameSnapshot::SetTaker(*engine, [this](const FrameSnapshot::Region& region, FrameSnapshot::Deliver deliver) {
      asked.push_back({frame, region, std::make_shared<Texture>(8, 8)});
      deliver(asked.back().picture);
      return true;
    });
    Next();
    ASSERT_NE(main->level(), nullptr);
  }

  void Next(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Frame();
      ++frame;
    }
  }

  Object* Card() const { return before->_CARD; }

  Zem_BeforePicture* before = nullptr;
  std::vector<Asked> asked;
  int frame = 0;
};

TEST_F(BeforePictureTest, AskedHalfASecondInShownOnTheWinAndHiddenByTheNextLevel) {
  LoadWithCard(540, 960);
  Next(20);  // 0.4 s
  EXPECT_TRUE(asked.empty()) << "asked for before the level has settled";
  Next(10);  // 0.6 s
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NEAR(asked[0].frame * kStep, 0.5f, 0.05f) << "seconds after the level's first frame";
  EXPECT_EQ(before->picture(), asked[0].picture);
  EXPECT_FALSE(Card()->activeSelf()) << "shown before the level is won";

  SkipToWash();
  Frame();
  ASSERT_EQ(Zem_State::stage(), Stages::win);
  EXPECT_EQ(asked.size(), 1u) << "asked for again when the level ends";
  EXPECT_TRUE(Card()->activeSelf());
  EXPECT_EQ(before->_PICTURE->texture, asked[0].picture);

  main->OnNext();
  Next();
  EXPECT_FALSE(Card()->activeSelf()) << "the next level shows the last one's room";
  EXPECT_EQ(before->_PICTURE->texture, nullptr);
  EXPECT_EQ(before->picture(), nullptr);
  const int started = frame;
  Next(30);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NEAR((asked[1].frame - started) * kStep, 0.5f, 0.05f);
  EXPECT_EQ(before->picture(), asked[1].picture) << "the new level's own picture";
}

// The room's band of the screen, in pixels from the bottom: on a phone the whole width from
// 16 % to 80 % of the height (counted from the top); in a landscape window the camera comes
// 1.2 times closer, so the band grows about the middle, cut to the card's proportions.
struct BandCase {
  const char* name;
  int width, height;
  FrameSnapshot::Region region;
};

std::ostream& operator<<(std::ostream& os, const BandCase& c) { return os << c.name; }

class BeforeBandTest : public BeforePictureTest, public ::testing::WithParamInterface<BandCase> {};

const BandCase kBands[] = {
    {"Phone540x960", 540, 960, {0, 192, 540, 614, 4}},
    {"TallPhone1080x2400", 1080, 2400, {0, 480, 1080, 1536, 4}},
    // 640 × (0.5 ± 0.34 × 1.2 and 0.3 × 1.2): rows 59 .. 550 from the top, 491 tall, 432 wide.
    {"Landscape1136x640", 1136, 640, {352, 90, 432, 492, 4}},
    {"Landscape1920x1080", 1920, 1080, {595, 151, 730, 829, 4}},
};

TEST_P(BeforeBandTest, TakesTheRoomsPartOfTheScreen) {
  const BandCase& c = GetParam();
  LoadWithCard(c.width, c.height);
  Next(30);
  ASSERT_EQ(asked.size(), 1u);
  const FrameSnapshot::Region& r = asked[0].region;
  EXPECT_EQ(r.x, c.region.x);
  EXPECT_EQ(r.width, c.region.width);
  EXPECT_EQ(r.y, c.region.y);
  EXPECT_EQ(r.height, c.region.height);
  EXPECT_EQ(r.shrink, c.region.shrink);
  EXPECT_EQ(r.x * 2 + r.width, c.width) << "about the middle";
}

INSTANTIATE_TEST_SUITE_P(Cases, BeforeBandTest, ::testing::ValuesIn(kBands),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zem::test
