#pragma once
// A run's set-up from the command line: the session's options, and the recording being made
// or the recording being replayed (app/replay.hpp). A replay takes its scene, settings and
// remote configuration from the recording, refuses to start when the scene's files differ,
// and plays in a data directory of its own (a new temporary one unless --data-dir names one).
#include <iosfwd>
#include <memory>

#include "app/game_app.hpp"
#include "app/game_session.hpp"
#include "app/replay.hpp"

namespace zem::app {

struct Launch {
  SessionOptions session;
  std::unique_ptr<RunRecorder> recorder;  // --record
  std::unique_ptr<RunReplay> replay;      // --replay

  // Reads the options (and a replay's recording). nullptr after one line on err when the run
  // cannot start; the replay's opening lines go to out.
  static std::unique_ptr<Launch> Prepare(const AppOptions& options, std::ostream& out, std::ostream& err);

  // Frames the run may take: a replay its recorded count, else --frames (< 0 = no limit).
  long long frameLimit(const AppOptions& options) const;

  Launch() = default;
  Launch(const Launch&) = delete;  // the session's start-up hooks point at the recorder or replay
  Launch& operator=(const Launch&) = delete;
};

}  // namespace zem::app
