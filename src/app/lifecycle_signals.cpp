/*
 * Hands SIGUSR1 and SIGUSR2 to the engine in two steps: the handler only raises a flag, and
 * Deliver later turns raised flags into lifecycle notices outside the handler.
 */
#include "app/lifecycle_signals.hpp"

#include <signal.h>

#include "engine/device/app_lifecycle.hpp"

namespace zem::app {
namespace {

// The type the C and C++ standards allow a handler to write.
volatile sig_atomic_t gBackground = 0, gForeground = 0;
struct sigaction gOldUsr1, gOldUsr2;

void OnLifecycleSignal(int number) {
  if (number == SIGUSR1) gBackground = 1;
  if (number == SIGUSR2) gForeground = 1;
}

}  // namespace

LifecycleSignals::LifecycleSignals() {
  gBackground = 0;
  gForeground = 0;
  struct sigaction sa {};
  sa.sa_handler = &OnLifecycleSignal;
  sa.sa_flags = SA_RESTART;  // a read or write the signal lands in goes on
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, &gOldUsr1);
  sigaction(SIGUSR2, &sa, &gOldUsr2);
}

LifecycleSignals::~LifecycleSignals() {
  sigaction(SIGUSR1, &gOldUsr1, nullptr);
  sigaction(SIGUSR2, &gOldUsr2, nullptr);
}

void LifecycleSignals::Deliver(Engine& engine) {
  if (gBackground) {
    // Cleared before reporting, so a signal arriving meanwhile is kept for the next call. Repeated
    // signals of one kind merge into one.
    gBackground = 0;
    AppLifecycle::Report(engine, AppNotice::WillEnterBackground);
    AppLifecycle::Report(engine, AppNotice::DidEnterBackground);
  }
  if (gForeground) {
    gForeground = 0;
    AppLifecycle::Report(engine, AppNotice::WillEnterForeground);
    AppLifecycle::Report(engine, AppNotice::DidEnterForeground);
  }
}

}  // namespace zem::app
