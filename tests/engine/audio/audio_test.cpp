/*
 * Checks sound first as plain sample buffers and then as voices played through an engine. Clips
 * begin as silence, and tones or noise are added into them before they are levelled or made to
 * loop. Finished clips are shared with the engine's audio back end, which is a recorder by default
 * and the SDL mixer once a test installs it. The mixer test is one long sequence: voices left
 * playing count in later steps, and the device must be closed before it can open again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/audio/audio.hpp"
#include "engine/audio/synth.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

using namespace zem::audio;

// The largest distance from zero on either side; an empty clip gives 0.
float Peak(const Clip& c) {
  float p = 0;
  for (float x : c.samples) p = std::max(p, std::fabs(x));
  return p;
}

TEST(SynthTest, TonesAndNoiseFillTheirSpanAndFadeOut) {
  Clip c = synth::Silence("test", 0.5f);
  ASSERT_EQ(c.samples.size(), std::size_t(0.5f * kSampleRate));
  synth::Tone t;
  t.from = 440;
  t.to = 880;
  t.seconds = 0.2f;
  synth::Add(c, 0.1f, t);
  // The tone runs from 0.1 to 0.3 seconds of a half-second clip, which leaves silence on both
  // sides to check. Both products are cut to whole samples.
  const std::size_t start = std::size_t(0.1f * kSampleRate), end = start + std::size_t(0.2f * kSampleRate);
  for (std::size_t i = 0; i < start; ++i) ASSERT_EQ(c.samples[i], 0.0f) << "nothing before its start";
  for (std::size_t i = end; i < c.samples.size(); ++i) ASSERT_EQ(c.samples[i], 0.0f) << "nothing after its end";
  EXPECT_LT(std::fabs(c.samples[end - 1]), 1e-3f) << "it fades out: no click";
  EXPECT_GT(Peak(c), 0.1f);
  synth::Normalize(c, 0.8f);
  EXPECT_NEAR(Peak(c), 0.8f, 1e-5f);

  synth::Noise n;
  n.seconds = 0.3f;
  n.lowpass = 2000;
  Clip a = synth::Silence("a", 0.3f), b = synth::Silence("b", 0.3f);
  synth::Add(a, 0, n);
  synth::Add(b, 0, n);
  EXPECT_EQ(a.samples, b.samples) << "the same seed, the same noise";
  // Only the seed changes, so any difference from the first clip comes from it.
  n.seed = 2;
  Clip d = synth::Silence("d", 0.3f);
  synth::Add(d, 0, n);
  EXPECT_NE(a.samples, d.samples);
}

TEST(SynthTest, ALoopJoinsWithoutAJump) {
  Clip c = synth::Silence("loop", 1.0f);
  synth::Noise n;
  n.seconds = 1.0f;
  n.decay = 0;
  n.attack = 0;
  n.lowpass = 1500;
  synth::Add(c, 0, n);
  synth::MakeLoop(c, 0.2f);
  // The 0.2 second overlap is used up in making the join: 1.0 - 0.2 leaves 0.8 seconds.
  EXPECT_EQ(c.samples.size(), std::size_t(0.8f * kSampleRate));
  // Around the seam the step is no bigger than between neighbours elsewhere.
  float biggest = 0;
  for (std::size_t i = 1; i < c.samples.size(); ++i)
    biggest = std::max(biggest, std::fabs(c.samples[i] - c.samples[i - 1]));
  // Playing in a loop, the last sample is followed by the first, a step the search above does not
  // measure. It may be half as big again as the biggest one inside: 0.02 inside allows 0.03 here.
  EXPECT_LE(std::fabs(c.samples.front() - c.samples.back()), biggest * 1.5f);
}

using AudioTest = SceneTest;

TEST_F(AudioTest, TheNullBackEndRecordsWhatWasAsked) {
  NullAudio* rec = Audio::Recorder(*engine);
  ASSERT_NE(rec, nullptr) << "the default";
  EXPECT_FALSE(Audio::Of(*engine).audible());
  auto clip = std::make_shared<const Clip>(synth::Silence("ding", 0.1f));
  Audio::Play(*engine, clip, 0.5f);
  const VoiceId loop = Audio::Loop(*engine, clip);
  // The one-shot voice of the same clip is not counted, only the loop.
  EXPECT_EQ(rec->runningLoops(), 1);
  Audio::Stop(*engine, loop);
  EXPECT_EQ(rec->runningLoops(), 0);
  // Play and Loop each add the clip's name, and stopping the loop takes none away.
  EXPECT_EQ(rec->Names(), (std::vector<std::string>{"ding", "ding"}));
  EXPECT_EQ(Audio::Play(*engine, nullptr), 0u) << "no clip, no voice";
}

// With SDL's dummy driver the mixer opens and plays, and nobody hears it. Clips last a few
// seconds so that none ends on the audio thread while the test looks.
TEST_F(AudioTest, TheMixerPlaysVoicesOnItsChannels) {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "runs with SDL_AUDIODRIVER=dummy";
  std::string why;
  auto mixer = MixerAudio::Open(&why);
  ASSERT_NE(mixer, nullptr) << why;
  EXPECT_EQ(mixer->driver(), "dummy");
  // The first mixer is still held here, so the second Open must fail and give its reason.
  EXPECT_EQ(MixerAudio::Open(&why), nullptr) << "one device per process";
  EXPECT_NE(why.find("already open"), std::string::npos) << why;
  // Taken before the pointer moves into the engine, to ask the mixer directly later. It holds only
  // until Use replaces the mixer near the end.
  MixerAudio& m = *mixer;
  Audio::Use(*engine, std::move(mixer));
  EXPECT_TRUE(Audio::Of(*engine).audible());
  EXPECT_EQ(Audio::Recorder(*engine), nullptr);

  Clip c = synth::Silence("hum", 3.0f);
  synth::Add(c, 0, synth::Tone{.seconds = 3.0f});
  auto clip = std::make_shared<const Clip>(std::move(c));
  const VoiceId once = Audio::Play(*engine, clip, 0.5f), loop = Audio::Loop(*engine, clip);
  EXPECT_NE(once, 0u);
  EXPECT_NE(loop, once);
  EXPECT_EQ(m.playing(), 2);
  Audio::Stop(*engine, loop);
  EXPECT_EQ(m.playing(), 1) << "the loop stopped, the other voice sounds on";
  // The old id must not reach the voice that is still playing.
  Audio::Stop(*engine, loop);
  EXPECT_EQ(m.playing(), 1) << "a voice stopped twice stops nothing else";
  EXPECT_EQ(Audio::Play(*engine, std::make_shared<const Clip>(Clip{"empty", {}})), 0u) << "nothing to play";

  // Kept: the device's copy plays, and the samples given to it are not held any more.
  Clip b = synth::Silence("beep", 0.5f);
  synth::Add(b, 0, synth::Tone{.seconds = 0.5f});
  auto given = std::make_shared<const Clip>(std::move(b));
  // Watches the samples without holding them. As given is moved into Keep, the test has no owning
  // pointer left, and expiry shows that the mixer has let go too.
  const std::weak_ptr<const Clip> samples = given;
  const ClipRef kept = m.Keep(std::move(given));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->name, "beep");
  EXPECT_TRUE(kept->samples.empty());
  EXPECT_TRUE(samples.expired()) << "the samples went once the device had its copy";
  const VoiceId beep = Audio::Play(*engine, kept);
  EXPECT_NE(beep, 0u) << "the kept clip plays from the device's copy";
  // Frees its channel, so that once is the only voice playing when the channels are filled below.
  Audio::Stop(*engine, beep);

  // Every channel taken: one more voice is dropped, and a stopped one frees its channel.
  std::vector<VoiceId> voices{once};
  while (int(voices.size()) < MixerAudio::kMixerChannels) voices.push_back(Audio::Play(*engine, clip));
  EXPECT_EQ(m.playing(), MixerAudio::kMixerChannels);
  // With no channel free the result is 0, the same as for a missing or empty clip; no playing
  // voice is cut off for it.
  EXPECT_EQ(Audio::Play(*engine, clip), 0u);
  Audio::Stop(*engine, voices.back());
  EXPECT_NE(Audio::Play(*engine, clip), 0u);

  Audio::Use(*engine, nullptr);  // closes the device
  EXPECT_FALSE(Audio::Of(*engine).audible());
  // Works only because the engine has given up the first mixer; while that one was open, the same
  // call failed.
  auto again = MixerAudio::Open(&why);
  EXPECT_NE(again, nullptr) << "the device opens again once closed: " << why;
}

}  // namespace
}  // namespace zem::test
