#pragma once
// The zem-cleaner program behind its command line: opens the game, picks the windowed or the
// headless runner, lets the autoplay bot play when asked, saves stage screenshots and writes
// the run report.
//
// Windowed by default (the mouse is the finger, wall-clock frames). Headless runs use a fixed
// frame delta of 1/60 s as fast as the machine goes. With no display the program says so and
// plays every level headless with the bot, saving a screenshot at each stage's end. Headless
// without --autoplay and --frames does the same. SIGINT and SIGTERM end the run as an orderly
// quit (the engine's quit notifications run, as when the window is closed).
#include <iosfwd>
#include <string>

namespace zem::app {

struct AppOptions {
  bool headless = false;
  std::string scene;        // "" = the default scene
  std::string dataDir;      // "" = $XDG_DATA_HOME/zem-cleaner
  long long frames = -1;    // run this many frames and exit; < 0 = no limit
  int autoplay = -1;        // levels for the bot to play; < 0 = none
  std::string report;       // JSON report file; "" = none
  std::string screenshots;  // directory for stage screenshots; "" = none
  std::string remoteConfigFile;    // "" = data/remote_config.json
  std::string remoteConfigUrl;     // "" = ZEM_REMOTE_CONFIG_URL, else the file
  float remoteConfigDelay = 1.5f;  // real seconds from the analytics start to its configuration
  std::string timeline;            // the run's timeline as JSON lines; "" = none
  std::string record;              // write what the run needs to be repeated to this file
  std::string replay;              // play this recording back instead of the player or the bot
  std::string collector;           // ship events to this ClickHouse HTTP endpoint; "" = $ZEM_COLLECTOR_URL
};

// Runs the game. Returns the exit code: 0 done, 1 the game could not start (a replay whose
// scene or settings differ from its recording's is refused so, with one line), 2 the bot
// gave up, 3 the report or a screenshot directory could not be written, 4 a replay did not
// do what its recording did.
//
// A replay (app/replay.hpp) runs the recorded number of frames on the recorded scene,
// settings and save data, in a data directory of its own (a new temporary one unless
// --data-dir names one, whose save data it replaces), without the bot; windowed unless
// headless, as any run.
int RunApp(const AppOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zem::app
