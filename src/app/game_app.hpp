#pragma once
// The zem-cleaner program behind its command line, in four pieces: the set-up (the options,
// a recording or a replay: app/launch.hpp), the presentation (the window or headless, sound,
// pictures, stage lines, the autoplay bot: app/presentation.hpp), one frame driver for both
// clocks (app/frame_driver.hpp) and the outcome (the run report and the exit code, here).
//
// Windowed by default (the mouse is the finger, wall-clock frames, sound through SDL2_mixer
// unless muted). Headless runs use a fixed frame delta of 1/60 s as fast as the machine goes.
// --frames N runs exactly N frames either way. With no display the program says so and plays
// every level headless with the bot, saving a screenshot at each stage's end. Headless
// without --autoplay and --frames does the same. SIGINT and SIGTERM end the run as an orderly
// quit (the engine's quit notifications run, as when the window is closed); SIGUSR1 and
// SIGUSR2 send it to the background and back, as a phone's system does (app/lifecycle_signals.hpp).
#include <iosfwd>
#include <string>

namespace zem {
class Engine;
}

namespace zem::app {

struct AppOptions {
  bool headless = false;
  std::string scene;               // "" = the default scene
  std::string dataDir;             // "" = $XDG_DATA_HOME/zem-cleaner
  long long frames = -1;           // run this many frames and exit; < 0 = no limit
  int autoplay = -1;               // levels for the bot to play; < 0 = none
  std::string report;              // JSON report file; "" = none
  std::string screenshots;         // directory for stage screenshots; "" = none
  std::string remoteConfigFile;    // "" = data/remote_config.json
  std::string remoteConfigUrl;     // "" = ZEM_REMOTE_CONFIG_URL, else the file
  float remoteConfigDelay = 1.5f;  // real seconds from the analytics start to its configuration
  std::string socialSettingsFile;  // "" = data/social.json (the stand-in's defaults when absent)
  std::string adsSettingsFile;     // "" = the file the scene's ad manager names (data/settings/ads.json)
  bool mute = false;               // no sound in a window (headless runs are silent anyway)
  // The window's size at start, in pixels; headless runs lay the game out for a virtual screen
  // of this size. Nothing about the window is kept from one run to the next.
  int width = 540, height = 960;
  std::string timeline;   // the run's timeline as JSON lines; "" = none
  std::string record;     // write what the run needs to be repeated to this file
  std::string replay;     // play this recording back instead of the player or the bot
  std::string collector;  // ship events to this ClickHouse HTTP endpoint; "" = $ZEM_COLLECTOR_URL
};

// Reads a window size written "WxH" in pixels (e.g. "720x1280", "1920x1080"), each side from
// kMinWindowSide to kMaxWindowSide. False, leaving width and height alone, for anything else.
constexpr int kMinWindowSide = 64, kMaxWindowSide = 8192;
bool ParseWindowSize(const std::string& text, int& width, int& height);

// Runs the game. Returns the exit code: 0 done, 1 the game could not start (a replay whose
// scene or settings differ from its recording's is refused so, with one line), 2 the bot
// gave up, 3 the report or a screenshot directory could not be written, 4 a replay did not
// do what its recording did, 5 another game is running on the data directory.
//
// A replay (app/replay.hpp) runs the recorded number of frames on the recorded scene,
// settings and save data, in a data directory of its own (a new temporary one unless
// --data-dir names one, whose save data it replaces), without the bot; windowed unless
// headless, as any run.
int RunApp(const AppOptions& options, std::ostream& out, std::ostream& err);
constexpr int kExitDataDirInUse = 5;

// The window's debug keys, read once per frame: R shows a rewarded video, I an interstitial
// (each when one is ready; the log says so when none is). Nothing while a text field has focus
// or while an ad break holds play (another ad then would end its wait early).
void RunDebugKeys(Engine& engine);

}  // namespace zem::app
