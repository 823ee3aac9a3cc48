#pragma once
// What the game does when a phone's system sends it to the background, where the process may
// be ended without the quit notifications: everything recorded so far goes to disk at once,
// inside the notice (the analytics file, the records the shipper was handed from other
// threads into its outbox, then the store, whose file holds the outboxes of the shipper and
// of the feedback pages and the save data). Play is paused by the notice itself
// (engine/device/app_lifecycle.hpp). The session tracker's play time is left alone: it is
// added only at an orderly quit, so a run ended in the background adds nothing to it.
namespace zem {
class Engine;
}

namespace zem::app {

// From now on, every move of the engine to the background flushes as above, with a log line
// once it is done.
void FlushOnBackground(Engine& engine);

}  // namespace zem::app
