#include "app/game_app.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string_view>

#include "app/autoplay_bot.hpp"
#include "app/game_session.hpp"
#include "app/level_timer.hpp"
#include "app/process_info.hpp"
#include "app/quit_signals.hpp"
#include "app/run_report.hpp"
#include "engine/core/engine.hpp"
#include "engine/render/renderer.hpp"
#include "game/flow/zem_main.hpp"

namespace fs = std::filesystem;

namespace zem::app {
namespace {

constexpr float kHeadlessDelta = 1.0f / 60.0f;

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", s);
  return buf;
}

// Stage screenshots: from the window's last frame, or, headless, from an offscreen surface
// opened for the one picture (drawing every headless frame would cost far more than the game).
class Screenshots {
 public:
  Screenshots(Engine& engine, std::string dir, Renderer* window, std::ostream& err)
      : engine_(engine), dir_(std::move(dir)), window_(window), err_(err) {}

  bool enabled() const { return !dir_.empty() && !off_; }
  const std::string& dir() const { return dir_; }

  // Returns the file written, or "" (with one message the first time something fails).
  std::string Take(const std::string& name) {
    if (!enabled()) return "";
    std::error_code ec;
    fs::create_directories(dir_, ec);
    const std::string path = (fs::path(dir_) / (name + ".png")).string();
    std::string why;
    bool ok = false;
    if (window_) {
      ok = window_->CapturePng(path, &why);
    } else {
      WindowOptions o;
      o.width = engine_.screen.width;
      o.height = engine_.screen.height;
      o.hidden = true;
      o.offscreen = true;
      o.vsync = false;
      std::unique_ptr<Renderer> r = Renderer::Create(engine_, o, &why);
      if (r) {
        r->OnRender();
        ok = r->CapturePng(path, &why);
      }
    }
    if (ok) return path;
    err_ << "screenshots off: " << why << "\n";
    off_ = true;
    return "";
  }

 private:
  Engine& engine_;
  std::string dir_;
  Renderer* window_;
  std::ostream& err_;
  bool off_ = false;
};

}  // namespace

bool ParseWindowSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  auto side = [](std::string_view digits, int& out) {
    if (digits.empty() || digits.size() > 5) return false;
    int v = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v < kMinWindowSide || v > kMaxWindowSide) return false;
    out = v;
    return true;
  };
  int w = 0, h = 0;
  const std::string_view all(text);
  if (!side(all.substr(0, x), w) || !side(all.substr(x + 1), h)) return false;
  width = w;
  height = h;
  return true;
}

int RunApp(const AppOptions& options, std::ostream& out, std::ostream& err) {
  SecondsSinceProcessStart();  // reads the process start before anything slow happens

  SessionOptions so;
  so.scenePath = options.scene;
  so.dataDir = options.dataDir;
  so.logToStderr = false;  // the log goes to <data dir>/zem-cleaner.log
  so.remoteConfigFile = options.remoteConfigFile;
  so.remoteConfigUrl = options.remoteConfigUrl;
  so.remoteConfigDelay = options.remoteConfigDelay;
  const QuitSignals signals;  // before the window: the video driver then keeps its hands off them
  so.screen = {options.width, options.height};
  std::string why;
  std::unique_ptr<GameSession> session = GameSession::Open(so, &why);
  if (!session) {
    err << "zem-cleaner: " << why << "\n";
    return 1;
  }
  Engine& engine = session->engine();
  Zem_Main* main = session->main();

  bool headless = options.headless;
  int autoplay = options.autoplay;
  std::string shotDir = options.screenshots;
  std::unique_ptr<Renderer> window;
  if (!headless) {
    std::string reason;
    WindowOptions wo;
    wo.width = options.width;
    wo.height = options.height;
    window = Renderer::Create(engine, wo, &reason);
    if (window && window->isOffscreen()) {
      window.reset();
      reason = "no display available";
    }
    if (!window) {
      headless = true;
      if (autoplay < 0) autoplay = int(main->_LEVELS.size());
      if (shotDir.empty()) shotDir = (fs::path(session->dataDir()) / "screenshots").string();
      out << reason << ": playing " << autoplay << " levels headless with the autoplay bot\n";
    }
  } else if (autoplay <= 0 && options.frames < 0) {  // nothing else would ever end the run
    autoplay = int(main->_LEVELS.size());
    out << "headless: the autoplay bot plays all " << autoplay << " levels\n";
  }

  Screenshots shots(engine, shotDir, window.get(), err);
  LevelTimer timer;
  timer.panelWait = AutoplayBot::kPanelWait;
  timer.onStageDone = [&](const StageDone& s) {
    std::ostringstream line;
    line << "level " << s.level << " (template " << s.templ << "): " << s.stage << " done in " << Seconds(s.seconds)
         << " s";
    const std::string file = shots.Take("level" + std::to_string(s.level) + "-" + s.stage);
    if (!file.empty()) line << ", screenshot " << file;
    out << line.str() << "\n" << std::flush;
  };
  std::unique_ptr<AutoplayBot> bot;
  if (autoplay > 0) bot = std::make_unique<AutoplayBot>(engine, autoplay);

  RunReport report;
  bool startupTaken = false;
  auto noteStartup = [&] {
    if (startupTaken || !main->level()) return;
    report.startupMs = SecondsSinceProcessStart() * 1000.0;
    startupTaken = true;
  };
  const double game0 = engine.clock().time;
  const double wall0 = WallSeconds();
  long long frames = 0;

  // Process CPU from the end of the first frame (start-up, the first level built and the
  // driver's first compiles left out) to the end of the last measured frame.
  double processCpuFirst = 0, processCpuLast = 0;
  long long processFrames = 0;
  auto noteProcessCpu = [&] {
    const double cpu = ProcessCpuSeconds();
    if (frames == 1) processCpuFirst = cpu;
    if (frames >= 1) {
      processCpuLast = cpu;
      processFrames = frames - 1;
    }
  };

  if (window) {
    double cpuLast = ThreadCpuSeconds();
    window->RunWindowed([&] {
      const double cpu = ThreadCpuSeconds();
      if (frames > 0) report.frameCpuUs.push_back((cpu - cpuLast) * 1e6);  // the whole previous frame
      cpuLast = cpu;
      noteProcessCpu();
      noteStartup();
      // The bot's levels are played (or it gave up): the run is over, as it is headless.
      if ((options.frames >= 0 && frames >= options.frames) || (bot && (bot->done() || bot->failed())) ||
          QuitSignals::Requested())
        engine.RequestQuit();
      timer.Poll(engine.clock().time);
      if (bot) bot->BeforeFrame();
      ++frames;
    });
    session->MarkQuit();
  } else {
    while (!engine.quitRequested()) {
      if (options.frames >= 0 && frames >= options.frames) break;
      if (QuitSignals::Requested()) break;
      if (bot && (bot->done() || bot->failed())) break;
      timer.Poll(engine.clock().time);
      if (bot) bot->BeforeFrame();
      const double cpu = ThreadCpuSeconds();
      engine.RunFrame(kHeadlessDelta);
      report.frameCpuUs.push_back((ThreadCpuSeconds() - cpu) * 1e6);
      ++frames;
      noteStartup();
      noteProcessCpu();
    }
  }

  if (QuitSignals::Requested()) out << "signal " << QuitSignals::Signal() << ": quitting\n" << std::flush;
  report.wallSeconds = WallSeconds() - wall0;
  report.gameSeconds = engine.clock().time - game0;
  report.levels = timer.levels();
  report.peakRssMb = PeakRssMb();
  report.frames = frames;
  report.framesDrawn = window ? window->framesDrawn() : 0;
  if (processFrames > 0) report.processCpuMsPerFrame = (processCpuLast - processCpuFirst) * 1e3 / double(processFrames);
  report.windowed = window != nullptr;
  report.screenWidth = engine.screen.width;
  report.screenHeight = engine.screen.height;

  int code = 0;
  if (bot && bot->failed()) {
    err << bot->failure() << "\n";
    code = 2;
  }
  if (shots.enabled() && timer.levelsCompleted() + int(timer.levels().size()) > 0 && !shotDir.empty())
    out << "screenshots in " << shotDir << "\n";
  if (!options.report.empty()) {
    std::string e;
    if (report.Write(options.report, &e)) {
      out << "report written to " << options.report << "\n";
    } else {
      err << "zem-cleaner: " << e << "\n";
      if (code == 0) code = 3;
    }
  }
  return code;
}

}  // namespace zem::app
