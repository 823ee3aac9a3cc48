// The editor in a real window under Xvfb, driven by xdotool as a person would: level 1 opened,
// a trash item clicked and dragged across the floor, the level saved and the item found where
// it was dropped in the file; then the bot plays the edited level to its end from the editor.
// Skipped where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/game_session.hpp"
#include "editor/level_editor.hpp"
#include "engine/core/camera.hpp"
#include "engine/core/object.hpp"
#include "game/flow/zem_main.hpp"
#include "support/program_run.hpp"
#include "support/scene_test.hpp"

namespace zem::editor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The probe session, the Xvfb screen and the editor's window all use this size. Pixels worked out
// in the probe only fit the real window while the three agree.
constexpr int kWidth = 1400, kHeight = 900;

// A file that does not exist yet reads as empty text, so waiting on it can begin before the
// program has made it.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Waits up to seconds for text in the file.
bool WaitFor(const fs::path& file, const std::string& text, double seconds) {
  // The whole file is searched at each look, so a line printed before the call is found too.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (ReadText(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

// The child leads a process group of its own, so a signal to the negative pid reaches the shell
// and whatever it started. Commands begin with exec so that the pid, and the exit status waited
// for, are the program's own.
pid_t Spawn(const std::string& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only if the shell could not be started; _exit ends the child without running the
    // test program's exit handlers.
    _exit(127);
  }
  return pid;
}

TEST(EditWindow, ClickDragSaveThenTheBotPlaysTheEditedLevel) {
  if (!test::OnPath("Xvfb") || !test::OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  const fs::path dir = test::TempDir("edit_window");
  fs::copy(test::SourcePath("data"), dir / "data", fs::copy_options::recursive);
  const fs::path scene = dir / "data" / "scene.json", file = dir / "data" / "levels" / "level1.json";

  // Where the paper is on screen, and where on the floor a drop 110 pixels right and 90 up lands.
  int fromX = 0, fromY = 0, toX = 0, toY = 0;
  Vec3 expected{0};
  {
    // A session without a window, on the same scene and size, works out the pixels from the
    // camera, so the test needs no fixed positions. It has its own data directory, apart from the
    // editor's.
    app::SessionOptions o;
    o.scenePath = scene.string();
    o.dataDir = (dir / "probe").string();
    o.logToStderr = false;
    o.screen = {kWidth, kHeight};
    std::string why;
    auto session = app::GameSession::Open(o, &why);
    ASSERT_TRUE(session) << why;
    session->engine().RunFrame(1.0f / 60.0f);
    Camera* cam = nullptr;
    for (Object* r : session->engine().roots())
      if (!cam) cam = r->GetComponentInChildren<Camera>();
    ASSERT_NE(cam, nullptr);
    const Vec3 paper = session->main()->level()->Find("Paper")->transform().position();
    const Vec3 s = cam->WorldToScreenPoint(paper);
    fromX = int(s.x);
    // The camera counts y from the bottom, xdotool from the top. With s.y at 300, fromY is 900 -
    // 300 = 600 and toY is 510, which is 90 higher on the screen.
    fromY = kHeight - int(s.y);
    toX = fromX + 110;
    toY = fromY - 90;
    // The half pixels aim at the middle of the drop pixel: row 510 from the top spans 389 to 390
    // from the bottom, so the ray goes through 389.5. The plane lies at the paper's own height.
    auto hit = LevelEditor::OnPlane(cam->ScreenPointToRay({float(toX) + 0.5f, float(kHeight - toY) - 0.5f}), paper.y);
    ASSERT_TRUE(hit);
    expected = *hit;
  }

  // Between 180 and 229 by process id, so that runs side by side seldom ask for the same display;
  // pid 1234 gives 180 + 34 = 214.
  const int display = 180 + int(getpid() % 50);
  const pid_t xvfb = Spawn("exec Xvfb :" + std::to_string(display) + " -screen 0 " + std::to_string(kWidth) + "x" +
                           std::to_string(kHeight) + "x24 -nolisten tcp >/dev/null 2>&1");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string env = "DISPLAY=:" + std::to_string(display) + " ";
  const fs::path out = dir / "out.txt";
  // SDL_VIDEODRIVER is unset so that a driver chosen in the test's environment does not keep the
  // window off the Xvfb display. Both output streams go to the file that WaitFor reads.
  const pid_t game =
      Spawn("exec env -u SDL_VIDEODRIVER " + env + "SDL_AUDIODRIVER=dummy '" + ZEM_CLEANER_EXE +
            "' --edit 1 --window " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " --scene '" +
            scene.string() + "' --data-dir '" + (dir / "save").string() + "' > '" + out.string() + "' 2>&1");
  auto xdo = [&](const std::string& args) { return std::system((env + "xdotool " + args).c_str()); };
  // The game is signalled before the display it draws on, and both are waited for so that no
  // zombie is left.
  auto finish = [&] {
    kill(-game, SIGTERM);
    kill(-xvfb, SIGTERM);
    waitpid(game, nullptr, 0);
    waitpid(xvfb, nullptr, 0);
  };

  // The comma makes finish() part of what the failing assertion returns, so both programs are
  // ended before the test leaves. When the wait succeeds it is not run.
  ASSERT_TRUE(WaitFor(out, "edit: level 1", 60)) << ReadText(out), finish();
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the first frames drawn
  xdo("mousemove " + std::to_string(fromX) + " " + std::to_string(fromY));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xdo("mousedown 1");
  // Ten moves of 11 pixels right and 9 up, spread over 0.8 seconds, so the editor sees a drag
  // under way and not one jump.
  for (int i = 1; i <= 10; ++i) {
    xdo("mousemove " + std::to_string(fromX + (toX - fromX) * i / 10) + " " +
        std::to_string(fromY + (toY - fromY) * i / 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  xdo("mouseup 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  xdo("key ctrl+s");
  ASSERT_TRUE(WaitFor(out, "edit: saved", 30)) << ReadText(out), finish();

  const json level = json::parse(ReadText(file));
  bool found = false;
  for (const json& c : level["children"])
    if (c["name"] == "Paper") {
      found = true;
      // The margin covers the start position cut to whole pixels. Only x and z are compared, as
      // the drag is across the floor.
      EXPECT_NEAR(c["position"][0].get<double>(), expected.x, 0.1) << c.dump();
      EXPECT_NEAR(c["position"][2].get<double>(), expected.z, 0.1) << c.dump();
    }
  EXPECT_TRUE(found);

  xdo("key b");
  EXPECT_TRUE(WaitFor(out, "bot: level 1 played to its end", 300)) << ReadText(out);
  xdo("key Escape");
  EXPECT_TRUE(WaitFor(out, "edit: back to editing", 30)) << ReadText(out);
  xdo("key ctrl+q");
  int status = -1;
  // Waits up to ten seconds; waitpid gives 0 while the game still runs. If it never ends, status
  // stays -1, which does not count as a normal exit, so the check below fails.
  for (int i = 0; i < 100 && waitpid(game, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(out);
  EXPECT_EQ(json::parse(ReadText(file)), level) << "playing changes nothing in the file";
  finish();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace zem::editor
