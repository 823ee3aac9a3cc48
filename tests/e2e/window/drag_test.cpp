// Drags aimed at the bin, played with a real mouse: the zem-cleaner program in a window under
// Xvfb, the mouse driven by xdotool the way a player's hand moves it. From each trash item of
// the first level, a drag ends either with the pointer on the bin's mouth or with the item, as
// it is drawn held up, over the mouth; the button is let go there and the item must land in
// the bin. Each way is played at three speeds. Skipped where xvfb-run or xdotool is missing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_session.hpp"
#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/physics.hpp"
#include "game/flow/zem_main.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_markers.hpp"
#include "game/objects/zem_trash.hpp"
#include "support/file_text.hpp"
#include "support/program_run.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 540, kHeight = 960;

enum class Aim { FingerOnMouth, ItemOverMouth };

struct DragCase {
  Aim aim;
  double seconds;  // from the press's end to the pointer's last move
  const char* name;
  int display;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

// One drag as the window sees it: pixels from the window's top-left corner.
struct Drag {
  std::string item;
  int fromX, fromY, toX, toY;
};

// The first level as a fresh start lays it out on this screen, with the items at rest: where
// each item is pressed and where the pointer ends for the case's aim.
std::vector<Drag> PlanDrags(Aim aim, const fs::path& dataDir) {
  app::SessionOptions o;
  o.dataDir = dataDir.string();
  o.logToStderr = false;
  o.screen.width = kWidth;
  o.screen.height = kHeight;
  std::string error;
  auto session = app::GameSession::Open(o, &error);
  EXPECT_NE(session, nullptr) << error;
  if (!session) return {};
  Engine& engine = session->engine();
  for (int i = 0; i < 120; ++i) engine.RunFrame(1.0f / 60.0f);
  Zem_Main* main = session->main();
  const Zem_Box* bin = main && main->level() ? main->level()->GetComponentInChildren<Zem_Box>() : nullptr;
  const Camera* camera = Camera::main();
  if (!bin || !bin->_PART || !camera) {
    ADD_FAILURE() << "the first level has no bin, or the scene no camera";
    return {};
  }
  const Vec3 mouth = bin->_PART->transform().position();
  const Vec3 eye = camera->transform().position();
  auto pixel = [&](Vec3 world, int& x, int& y) {
    const Vec3 s = camera->WorldToScreenPoint(world);
    x = int(std::lround(s.x));
    y = int(std::lround(float(kHeight) - s.y));  // the window counts from the top
  };
  PhysicsWorld& world = engine.System<PhysicsWorld>();
  std::vector<Drag> drags;
  for (Zem_Trash* item : main->trash()) {
    Drag d;
    d.item = item->object().name();
    const Vec3 rest = item->transform().position();
    pixel(rest, d.fromX, d.fromY);
    Vec3 to = mouth;
    if (aim == Aim::ItemOverMouth) {
      // The item is held at min(y + 5, 8) straight above where it lay and then follows the
      // pointer's steps on the drag plane: the pointer ends where that step brings the item
      // onto the line of sight through the mouth.
      const float held = std::min(rest.y + 5.0f, 8.0f);
      const Vec3 over = eye + (mouth - eye) * ((eye.y - held) / (eye.y - mouth.y));
      const Ray ray = camera->ScreenPointToRay({float(d.fromX), float(kHeight - d.fromY)});
      Vec3 plane(0);
      bool found = false;
      for (const RaycastHit& h : world.RaycastAll(ray.origin, ray.direction, 1000.0f))
        if (h.collider && h.collider->object().GetComponent<Zem_HitTarget>()) {
          plane = h.point;
          found = true;
          break;
        }
      EXPECT_TRUE(found) << d.item;
      to = plane + Vec3(over.x - rest.x, 0, over.z - rest.z);
    }
    pixel(to, d.toX, d.toY);
    drags.push_back(d);
  }
  return drags;
}

// xdotool's commands for one drag: press, a pause for the lift, moves every 16 ms for the
// case's time, a moment on the target, release.
std::string DragCommands(const Drag& d, double seconds) {
  std::ostringstream c;
  c << "xdotool mousemove --window \"$wid\" " << d.fromX << " " << d.fromY << " sleep 0.15 mousedown 1 sleep 0.3";
  const int moves = std::max(1, int(seconds / 0.016));
  for (int i = 1; i <= moves; ++i) {
    const double t = double(i) / moves;
    c << " mousemove --window \"$wid\" " << std::lround(d.fromX + (d.toX - d.fromX) * t) << " "
      << std::lround(d.fromY + (d.toY - d.fromY) * t) << " sleep 0.016";
  }
  c << " sleep 0.1 mouseup 1";
  return c.str();
}

class WindowDragTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(WindowDragTest, EveryItemOfTheFirstLevelLandsInTheBin) {
  if (!OnPath("xvfb-run") || !OnPath("xauth") || !OnPath("xdotool"))
    GTEST_SKIP() << "xvfb-run (with xauth) or xdotool is not installed";
  const DragCase& c = GetParam();
  const fs::path dir = TempDir(std::string("drag_") + c.name);
  const std::vector<Drag> drags = PlanDrags(c.aim, dir / "plan");
  ASSERT_FALSE(drags.empty());

  const fs::path data = dir / "data", log = data / "zem-cleaner.log", script = dir / "play.sh";
  {
    std::ofstream s(script);
    s << "set -u\n"
      << "'" << ZEM_CLEANER_EXE << "' --window " << kWidth << "x" << kHeight << " --mute --data-dir '" << data.string()
      << "' > '" << (dir / "game.txt").string() << "' 2>&1 &\n"
      << "game=$!\n"
      << "drops() { grep -c 'EVT: trash:drop' '" << log.string() << "' 2>/dev/null; }\n"
      << "for i in $(seq 1 600); do grep -q 'EVT: main:start_trash' '" << log.string()
      << "' 2>/dev/null && break; sleep 0.1; done\n"
      << "wid=$(xdotool search --sync --pid $game | head -n 1)\n"
      << "sleep 2\n";  // the level's opening fade, the items settling
    for (const Drag& d : drags) s << DragCommands(d, c.seconds) << "\nsleep 1.5\necho \"" << d.item << " $(drops)\"\n";
    s << "kill -TERM $game\nwait $game\n";
  }
  const fs::path out = dir / "out.txt";
  const std::string command = "env -u SDL_VIDEODRIVER xvfb-run -a -n " + std::to_string(c.display) + " -s '-screen 0 " +
                              std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24' bash '" + script.string() +
                              "' > '" + out.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;

  // One line per drag: the item and the drops counted after it. Each drag must add one.
  std::istringstream lines(ReadFileText(out));
  std::string name;
  int drops = 0, expected = 0;
  for (const Drag& d : drags) {
    ++expected;
    ASSERT_TRUE(lines >> name >> drops) << ReadFileText(out) << ReadFileText(dir / "game.txt");
    EXPECT_EQ(name, d.item);
    EXPECT_EQ(drops, expected) << d.item << " did not land: pressed at (" << d.fromX << ", " << d.fromY
                               << "), let go at (" << d.toX << ", " << d.toY << ")";
    expected = drops;  // one miss is told once, not again for every later item
  }
  std::error_code ec;
  if (!HasFailure()) fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Aims, WindowDragTest,
                         ::testing::Values(DragCase{Aim::FingerOnMouth, 0.12, "FingerOnMouthFast", 180},
                                           DragCase{Aim::FingerOnMouth, 0.4, "FingerOnMouth", 185},
                                           DragCase{Aim::FingerOnMouth, 1.2, "FingerOnMouthSlow", 190},
                                           DragCase{Aim::ItemOverMouth, 0.12, "ItemOverMouthFast", 195},
                                           DragCase{Aim::ItemOverMouth, 0.4, "ItemOverMouth", 200},
                                           DragCase{Aim::ItemOverMouth, 1.2, "ItemOverMouthSlow", 205}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zem::test
