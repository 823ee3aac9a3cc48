// zem-cleaner: the game's command line.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>

#include "app/game_app.hpp"
#include "app/lint.hpp"
#include "app/version.hpp"
#include "editor/ui/edit_mode.hpp"
#include "engine/platform/sdl_file_reader.hpp"

// Turns the command line into one options struct and hands control to one of three runners: the
// lint, the level editor or the game. Options are bound to fields of that struct or to a few
// locals, and nothing is filled in until the parse near the end. The checks attached to options
// run within that parse, so an out-of-range value stops the program before a runner starts. After
// the parse the locals are translated, and the chosen runner's return value becomes the exit code.
int main(int argc, char** argv) {
  // Every file the game reads goes through SDL, as on a phone, where the data files are the
  // package's assets; before anything reads.
  zem::UseSdlFileReader();
  // Must outlive the parse: CLI11 keeps references to these fields and writes through them only
  // then. A field whose option isn't given keeps its initial value.
  zem::app::AppOptions o;
  CLI::App cli{"Zem Cleaner: restore messy rooms in three stages (trash, furniture, washing)."};
  cli.set_version_flag("--version", std::string("zem-cleaner ") + zem::app::ProgramVersion() + " (commit " +
                                        zem::app::BuildCommit() + ")");
  cli.add_flag("--headless", o.headless, "run without a window (fixed 1/60 s frames, as fast as possible)");
  cli.add_option("--scene", o.scene, "scene file (default: data/scene.json of the installed or source tree)");
  // Zero passes the check; a negative count is refused at the parse.
  cli.add_option("--frames", o.frames, "run this many frames, then exit")
      ->check(CLI::Range(0LL, std::numeric_limits<long long>::max()));
  cli.add_option("--autoplay", o.autoplay, "let the bot play this many levels through the touch path")
      ->check(CLI::Range(0, 1000000));
  cli.add_option("--report", o.report, "write what the run measured as JSON to this file");
  cli.add_option("--screenshots", o.screenshots,
                 "save PNGs of each stage's end (and of each level-complete panel) into this directory");
  // A CLI11 check returns an empty string to accept and a message to refuse. It runs only when the
  // option is given, so leaving the option out is still fine.
  cli.add_option("--data-dir", o.dataDir,
                 "save data, log and analytics directory (default: $XDG_DATA_HOME/zem-cleaner); one game at a "
                 "time: a second game on it exits with code 5")
      ->check(
          [](const std::string& dir) { return dir.empty() ? std::string("an empty path names no directory") : ""; });
  cli.add_option("--remote-config", o.remoteConfigFile,
                 "remote configuration of the analytics stand-in: a JSON object of keys and values "
                 "(default: data/remote_config.json)");
  cli.add_option("--remote-config-url", o.remoteConfigUrl,
                 "fetch the remote configuration from this URL with a GET instead of the file; the last good "
                 "answer is kept for a start without network (default: $ZEM_REMOTE_CONFIG_URL)");
  // The help text shows the value the field holds at this moment, so a default set after this call
  // would not appear there.
  cli.add_option("--remote-config-delay", o.remoteConfigDelay,
                 "real seconds from the analytics start until the remote configuration is read or fetched")
      ->check(CLI::Range(0.0f, 3600.0f))
      ->capture_default_str();
  cli.add_option("--social-settings", o.socialSettingsFile,
                 "what the social SDK stand-in does: a JSON object (default: data/social.json)");
  cli.add_option("--ads-settings", o.adsSettingsFile,
                 "the ad manager's settings and the ad stand-in's script in place of the scene's "
                 "(default: data/settings/ads.json)");
  cli.add_flag("--mute", o.mute, "no sound (headless runs are silent anyway)");
  bool gles = false;
  cli.add_flag("--gles", gles,
               "draw with OpenGL ES 3.0, as on a phone (desktop OpenGL 3.3 when there is no ES); the same as "
               "ZEM_GLES=1");
  // Kept as text and parsed twice: the check fills a throwaway w and h just to accept or refuse,
  // and the real size is stored after the parse.
  std::string window;
  cli.add_option("--window", window, "window size WxH in pixels, e.g. 720x1280 or 1920x1080 (default 540x960)")
      ->check([](const std::string& text) {
        int w = 0, h = 0;
        return zem::app::ParseWindowSize(text, w, h)
                   ? std::string()
                   : "expected WxH with each side from " + std::to_string(zem::app::kMinWindowSide) + " to " +
                         std::to_string(zem::app::kMaxWindowSide);
      });
  cli.add_option("--timeline", o.timeline,
                 "write one JSON line per hub action, analytics event, ad notification, consent decision and "
                 "log line, with frame, game time and real time, to this file (scripts/timeline summarises it)");
  cli.add_option("--record", o.record,
                 "write what the run needs to be repeated (scene and settings with their hashes, seed, save data, "
                 "every input, frame delta and clock reading) to this file");
  cli.add_option("--replay", o.replay,
                 "play a recording back (headless with --headless, else in a window) in a data directory of its own "
                 "and check that it does what the recorded run did; --autoplay and --frames do not apply");
  cli.add_option("--collector", o.collector,
                 "ship analytics events and ad revenue records to this ClickHouse HTTP endpoint (e.g. "
                 "http://127.0.0.1:8123/); default: $ZEM_COLLECTOR_URL, else nothing is sent");
  // Stays empty when --lint comes without a scene, so the option's count, not this string, tells
  // whether lint was asked for.
  std::string lintScene;
  CLI::Option* lint =
      cli.add_option("--lint", lintScene,
                     "check every level template of the scene (default: the default scene) without playing it: one "
                     "line per problem, \"file: object path: what is wrong\"; exit code 1 when there is any")
          ->expected(0, 1);
  // Zero means no level was named: a bare --edit leaves 0 and --edit 3 gives 3. The range
  // therefore has to admit 0.
  int editLevel = 0;
  CLI::Option* edit =
      cli.add_option("--edit", editLevel,
                     "edit level template N (from 1; default: the one the save would play) in a "
                     "window: pick, move, turn and tune objects, undo, save (Ctrl+S), play it (P) or let "
                     "the bot play it (B)")
          ->expected(0, 1)
          ->check(CLI::Range(0, 1000000));
  // Returns from main on a parse error, and also after printing --help or --version, so nothing
  // below runs in those cases.
  CLI11_PARSE(cli, argc, argv);
  // The result can be ignored because the option's check already accepted this text. Without
  // --window the default width and height stay.
  if (!window.empty()) zem::app::ParseWindowSize(window, o.width, o.height);
  // Every renderer of the run reads it: the window's, the pictures' and the capture's.
  if (gles) setenv("ZEM_GLES", "1", 1);
  // Lint wins when --edit is given too. Its own scene comes before --scene: with --lint a.json
  // --scene b.json, a.json is checked, while a bare --lint takes b.json.
  if (lint->count() > 0) return zem::app::RunLint(lintScene.empty() ? o.scene : lintScene, std::cout, std::cerr);
  if (edit->count() > 0) return zem::editor::RunEditMode(o, editLevel, std::cout, std::cerr);
  return zem::app::RunApp(o, std::cout, std::cerr);
}
