/*
 * The handler only stores the signal's number in a file-wide flag that the static methods read;
 * the object's lifetime brackets the time the handlers are in place.
 */
#include "app/quit_signals.hpp"

#include <signal.h>

namespace zem::app {
namespace {

volatile sig_atomic_t gSignal = 0;
struct sigaction gOldInt, gOldTerm;

void OnQuitSignal(int number) {
  if (gSignal != 0) {  // asked twice: do not wait for the orderly quit
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
  gSignal = number;
}

}  // namespace

QuitSignals::QuitSignals() {
  // Cleared before the handlers go in, so a signal left from an earlier object does not count.
  gSignal = 0;
  struct sigaction sa {};
  sa.sa_handler = &OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &gOldInt);
  sigaction(SIGTERM, &sa, &gOldTerm);
}

QuitSignals::~QuitSignals() {
  sigaction(SIGINT, &gOldInt, nullptr);
  sigaction(SIGTERM, &gOldTerm, nullptr);
}

bool QuitSignals::Requested() { return gSignal != 0; }
int QuitSignals::Signal() { return gSignal; }

}  // namespace zem::app
