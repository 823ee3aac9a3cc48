// The zem-cleaner program in a real window under Xvfb, at phone sizes: the bot plays every
// level through the touch path, the window's drawable is the size asked for, and the stage
// screenshots are taken at that size. Skipped where xvfb-run is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "app/game_session.hpp"
#include "game/flow/zem_main.hpp"
#include "support/file_text.hpp"
#include "support/program_run.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct WindowCase {
  int width, height;
  int display;        // where xvfb-run starts looking for a free display number
  bool gles = false;  // drawn with OpenGL ES 3.0, as on a phone (--gles)
};

std::string Size(const WindowCase& c) { return std::to_string(c.width) + "x" + std::to_string(c.height); }
std::string Name(const WindowCase& c) { return Size(c) + (c.gles ? "_gles" : ""); }

// Width and height from a PNG's header; 0 × 0 when the file is not a PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[24] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
  auto be = [&](int i) { return std::uint32_t(h[i]) << 24 | std::uint32_t(h[i + 1]) << 16 | h[i + 2] << 8 | h[i + 3]; };
  return {be(16), be(20)};
}

int DefaultLevels(const fs::path& dataDir) {
  app::SessionOptions o;
  o.dataDir = dataDir.string();
  o.logToStderr = false;
  std::string error;
  auto session = app::GameSession::Open(o, &error);
  return session ? int(session->main()->_LEVELS.size()) : 0;
}

class WindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowTest, BotFinishesEveryLevelInAWindowOfThatSize) {
  if (!OnPath("xvfb-run") || !OnPath("xauth")) GTEST_SKIP() << "xvfb-run (with xauth) is not installed";
  const WindowCase& c = GetParam();
  const fs::path dir = TempDir("window_" + Name(c));
  const int levels = DefaultLevels(dir / "count");
  ASSERT_GT(levels, 0);

  const fs::path report = dir / "report.json", shots = dir / "shots", out = dir / "out.txt";
  // The game must choose the X11 window itself, so the offscreen driver the tests default to
  // is taken out of its environment.
  const std::string command = "env -u SDL_VIDEODRIVER -u ZEM_GLES xvfb-run -a -n " + std::to_string(c.display) +
                              " -s '-screen 0 " + Size(c) + "x24' '" + ZEM_CLEANER_EXE + "' --window " + Size(c) +
                              (c.gles ? " --gles" : "") + " --autoplay " + std::to_string(levels) + " --report '" +
                              report.string() + "' --screenshots '" + shots.string() + "' --data-dir '" +
                              (dir / "data").string() + "' > '" + out.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << ReadFileText(out);

  std::ifstream in(report);
  const json r = json::parse(in, nullptr, false);
  ASSERT_TRUE(r.is_object()) << ReadFileText(out);
  EXPECT_EQ(r.value("levels_completed", 0), levels) << ReadFileText(out);
  EXPECT_EQ(r.value("windowed", false), true) << "the run fell back to headless:\n" << ReadFileText(out);
  EXPECT_EQ(r.value("screen", json()), json({{"width", c.width}, {"height", c.height}}));
  // The log names the GL the window draws with: "drawing with OpenGL ES 3.2 Mesa …".
  const std::string log = ReadFileText(dir / "data" / "zem-cleaner.log");
  const std::size_t drawing = log.find("drawing with ");
  ASSERT_NE(drawing, std::string::npos) << log;
  const std::string gl = log.substr(drawing, log.find('\n', drawing) - drawing);
  EXPECT_EQ(gl.find("drawing with OpenGL ES 3") != std::string::npos, c.gles) << gl;
  EXPECT_NE(gl.find("(x11"), std::string::npos) << gl;

  int pictures = 0;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(shots, ec)) {
    SCOPED_TRACE(e.path().filename().string());
    EXPECT_EQ(PngSize(e.path()), std::make_pair(std::uint32_t(c.width), std::uint32_t(c.height)));
    ++pictures;
  }
  EXPECT_EQ(pictures, 3 * levels) << "one screenshot per stage, once its panel has settled";
  fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Phones, WindowTest,
                         ::testing::Values(WindowCase{720, 1280, 140}, WindowCase{1080, 2400, 160},
                                           WindowCase{720, 1280, 180, true}),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
}  // namespace zem::test
