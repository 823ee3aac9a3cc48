#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/audio/audio.hpp"
#include "engine/core/graphics.hpp"
#include "engine/input/input.hpp"
#include "engine/paint/paint.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_state.hpp"
#include "game/objects/zem_brush.hpp"
#include "game/objects/zem_brush_fx.hpp"
#include "game/ui/zem_sound.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

namespace Audio = audio::Audio;

class SoundTest : public SceneTest {
 protected:
  std::vector<std::string> Heard() const { return Audio::Recorder(*engine)->Names(); }
};

TEST_F(SoundTest, EachMomentOfTheGameHasItsSound) {
  auto& sound = engine->CreateObject("Game").AddComponent<Zem_Sound>();
  Zem_State::DoAction("main", "start_trash");
  Zem_State::DoAction("trash", "drop");
  Zem_State::DoAction("main", "finish_trash");
  Zem_State::DoAction("rep", "repair");
  Zem_State::DoAction("main", "finish_move");
  Zem_State::DoAction("main", "finish__wash");
  Zem_State::DoAction("main", "start_win");
  sound.Click();
  EXPECT_EQ(Heard(), (std::vector<std::string>{Zem_Sound::kLanding, Zem_Sound::kStage, Zem_Sound::kRepair,
                                               Zem_Sound::kStage, Zem_Sound::kWin, Zem_Sound::kClick}));
}

// The scrubbing loop runs while the brush cleans and stops when it does not.
TEST_F(SoundTest, ScrubbingLoopsWhileTheBrushCleans) {
  Object& patch = engine->CreateObject("Stain", nullptr, false);
  patch.AddComponent<MeshRenderer>().mesh = MeshKind::Plane;
  auto& surface = patch.AddComponent<PaintableSurface>();
  surface.width = surface.height = 16;
  patch.transform().SetLocalScale({0.2f, 1, 0.2f});
  patch.SetActive(true);
  Object& brush = engine->CreateObject("Brush", nullptr, false);
  brush.AddComponent<SpherePainter>().radius = 0.3f;
  brush.AddComponent<Zem_Brush>();  // paints where it stands, every frame
  auto& foam = engine->CreateObject("Foam", &brush).AddComponent<ParticleSystem>();
  auto& fx = brush.AddComponent<Zem_BrushFx>();
  fx._FOAM = &foam;
  fx._HOLD = 0.05f;
  brush.SetActive(true);
  auto& sound = engine->CreateObject("Game").AddComponent<Zem_Sound>();
  sound._BRUSH_FX = &fx;

  Step(2);  // its first strokes take dirt away
  EXPECT_EQ(Audio::Recorder(*engine)->runningLoops(), 1);
  EXPECT_EQ(Heard().back(), Zem_Sound::kScrub);
  Step(10);  // nothing more to clean where it stands: the loop stops
  EXPECT_EQ(Audio::Recorder(*engine)->runningLoops(), 0);
  brush.transform().SetPosition({0.6f, 0, 0.6f});
  Step(2);
  EXPECT_EQ(Audio::Recorder(*engine)->runningLoops(), 1) << "onto dirt again";
  brush.SetActive(false);
  Step();
  EXPECT_EQ(Audio::Recorder(*engine)->runningLoops(), 0) << "the brush put away";
}

// A back-end that is heard: the clips are made on a thread of their own once it is chosen (as
// when the window opens after the scene), and the first sounds played carry their samples.
TEST_F(SoundTest, AnAudibleBackEndGetsTheClipsMadeBesidePlay) {
  struct Heard : audio::Backend {
    std::vector<audio::ClipRef> clips;
    audio::VoiceId Play(audio::ClipRef clip, float, bool) override {
      clips.push_back(std::move(clip));
      return audio::VoiceId(clips.size());
    }
    void Stop(audio::VoiceId) override {}
    bool audible() const override { return true; }
  };
  auto& sound = engine->CreateObject("Game").AddComponent<Zem_Sound>();
  auto owned = std::make_unique<Heard>();
  Heard* heard = owned.get();
  Audio::Use(*engine, std::move(owned));
  Step();  // the next frame starts making them
  sound.Click();
  Zem_State::DoAction("trash", "drop");
  ASSERT_EQ(heard->clips.size(), 2u);
  for (const audio::ClipRef& c : heard->clips) {
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->samples.empty()) << c->name;
  }
  EXPECT_EQ(heard->clips[0]->name, Zem_Sound::kClick);
  EXPECT_EQ(heard->clips[1]->name, Zem_Sound::kLanding);
  Audio::Use(*engine, nullptr);  // the recorder again, for the fixture
}

// The music: a loop under the effects where sound is heard, started without waiting for it
// to be made, switched off and on by the M key (not while a text field takes the keys), and
// never asked of a silent back-end.
TEST_F(SoundTest, MusicLoopsUnderTheEffectsAndTheMKeySwitchesItAlone) {
  struct Voice {
    std::string clip;
    float volume;
    bool loop, stopped = false;
  };
  struct Heard : audio::Backend {
    std::vector<Voice> voices;
    audio::VoiceId Play(audio::ClipRef clip, float volume, bool loop) override {
      voices.push_back({clip->name, volume, loop});
      return audio::VoiceId(voices.size());
    }
    void Stop(audio::VoiceId v) override { voices.at(v - 1).stopped = true; }
    bool audible() const override { return true; }
    int Sounding(const std::string& name) const {
      return int(
          std::count_if(voices.begin(), voices.end(), [&](const Voice& v) { return v.clip == name && !v.stopped; }));
    }
  };
  auto& sound = engine->CreateObject("Game").AddComponent<Zem_Sound>();
  Step(3);
  EXPECT_TRUE(Audio::Recorder(*engine)->played().empty()) << "a silent back-end: no music";

  auto owned = std::make_unique<Heard>();
  Heard* heard = owned.get();
  Audio::Use(*engine, std::move(owned));
  Step();         // the clips are being made
  sound.Click();  // waits for them
  Step();
  ASSERT_EQ(heard->Sounding(Zem_Sound::kMusic), 1);
  const Voice music = heard->voices.back();
  EXPECT_TRUE(music.loop);
  EXPECT_LT(music.volume, heard->voices.front().volume) << "under the effects";

  auto& input = Input::Of(*engine);
  input.PressKey('m');
  Step();
  EXPECT_EQ(heard->Sounding(Zem_Sound::kMusic), 0);
  EXPECT_FALSE(sound.musicOn());
  Zem_State::DoAction("trash", "drop");
  EXPECT_EQ(heard->voices.back().clip, Zem_Sound::kLanding) << "the effects go on";
  Step(5);
  EXPECT_EQ(heard->Sounding(Zem_Sound::kMusic), 0) << "off stays off";
  input.PressKey('m');
  Step();
  EXPECT_EQ(heard->Sounding(Zem_Sound::kMusic), 1);

  // Typing an m into a text field is not the music key.
  Object& field = engine->CreateObject("Field");
  field.AddComponent<RectTransform>();
  auto& f = field.AddComponent<InputField>();
  f.Focus();
  input.PressKey('m');
  Step();
  EXPECT_EQ(heard->Sounding(Zem_Sound::kMusic), 1);

  sound.SetEnabled(false);
  EXPECT_EQ(heard->Sounding(Zem_Sound::kMusic), 0) << "stopped with the component";
  Audio::Use(*engine, nullptr);  // the recorder again, for the fixture
}

TEST(SoundClipsTest, EveryClipIsMadeAndNoneClips) {
  for (const char* name : {Zem_Sound::kClick, Zem_Sound::kPickUp, Zem_Sound::kLanding, Zem_Sound::kRepair,
                           Zem_Sound::kStage, Zem_Sound::kWin, Zem_Sound::kScrub, Zem_Sound::kMusic}) {
    const audio::Clip c = Zem_Sound::Make(name);
    EXPECT_EQ(c.name, name);
    EXPECT_GT(c.seconds(), 0.03f) << name;
    EXPECT_LT(c.seconds(), name == std::string(Zem_Sound::kMusic) ? 6.0f : 2.0f) << name;
    float peak = 0;
    for (float x : c.samples) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.3f) << name;
    EXPECT_LE(peak, 0.8f + 1e-5f) << name;
  }
  EXPECT_TRUE(Zem_Sound::Make("no such sound").samples.empty());
}

}  // namespace
}  // namespace zem::test
