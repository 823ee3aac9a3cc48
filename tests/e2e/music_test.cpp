// The program in a window (under Xvfb) as a player hears it: SDL's disk audio driver writes what the
// device plays into a file, and nobody touches the game, so no effect sounds. The music fills
// every moment of it; --mute leaves it silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;  // the device: 16-bit mono at this rate

// Plays `frames` frames in an offscreen window; returns the samples the device played
// (one channel), empty when nothing was written.
std::vector<std::int16_t> Hear(const fs::path& dir, int frames, bool mute) {
  const fs::path file = dir / "heard.raw";
  // The game must choose the X11 window itself, so the offscreen driver the tests default to
  // is taken out of its environment.
  const std::string command = "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + file.string() +
                              "' xvfb-run -a -n 140 -s '-screen 0 540x960x24' '" + ZEM_CLEANER_EXE + "' --frames " +
                              std::to_string(frames) + " --data-dir '" + (dir / "data").string() + "'" +
                              (mute ? " --mute" : "") + " > '" + (dir / "out.log").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::int16_t> samples;
  std::ifstream in(file, std::ios::binary);
  if (!in) return samples;
  samples.resize(fs::file_size(file) / sizeof(std::int16_t));
  in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * sizeof(std::int16_t)));
  return samples;
}

// The loudness (RMS, full scale 1) of each tenth of a second.
std::vector<double> Loudness(const std::vector<std::int16_t>& samples) {
  const std::size_t window = kRate / 10;
  std::vector<double> out;
  for (std::size_t at = 0; at + window <= samples.size(); at += window) {
    double sum = 0;
    for (std::size_t i = at; i < at + window; ++i) sum += double(samples[i]) * samples[i];
    out.push_back(std::sqrt(sum / double(window)) / 32768.0);
  }
  return out;
}

TEST(Music, EveryMomentOfAnUntouchedLevelHasMusicAndMuteHasNone) {
  if (std::system("command -v xvfb-run > /dev/null && command -v xauth > /dev/null") != 0)
    GTEST_SKIP() << "xvfb-run (with xauth) is not installed";
  const fs::path dir = TempDir("music");
  const std::vector<double> heard = Loudness(Hear(dir, 240, false));
  ASSERT_GE(heard.size(), 25u) << "at least 2.5 s played";
  // The first half second: the window opens and the music is made beside it.
  int silent = 0;
  double loudest = 0;
  for (std::size_t i = 5; i < heard.size(); ++i) {
    if (heard[i] < 0.005) ++silent;
    loudest = std::max(loudest, heard[i]);
  }
  EXPECT_EQ(silent, 0) << "no silent tenth of a second";
  EXPECT_LT(loudest, 0.2) << "quiet: background music";

  fs::remove_all(dir / "heard.raw");
  for (double tenth : Loudness(Hear(dir, 120, true))) EXPECT_EQ(tenth, 0.0) << "muted";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zem::test
