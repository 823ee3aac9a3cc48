#pragma once
// Turns SIGINT and SIGTERM into an orderly quit: while a QuitSignals object lives, either
// signal only sets a flag that the runners check once per frame; they then leave their loop
// the way a closed window or the end of a headless run does, so the engine's quit
// notifications run (the session tracker saves the play time). A second signal while the
// first is being handled ends the process at once. The previous handlers come back when the
// object goes. One at a time, on the main thread.
namespace zem::app {

class QuitSignals {
 public:
  QuitSignals();
  ~QuitSignals();
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // A signal arrived since this object was made.
  static bool Requested();
  // The number of the signal that arrived (0 = none).
  static int Signal();
};

}  // namespace zem::app
