#pragma once
// The social-network SDK seam. SocialSdk is what the game's social start-up calls; each
// engine has one implementation, chosen by the engine's owner when a session opens
// (Social::Use):
//  - DesktopSocial, the stand-in (below). The default when nothing was chosen.
//  - NullSocial: never initialised; an initialisation ends at once, unsuccessfully.
// Everything is main-thread only; callbacks are delivered on the main thread, from the
// engine's frame start (never inside the call that asked for them).
#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine_seam.hpp"

namespace zem {
class Engine;
}

namespace zem::sdk {

// Given its engine by the seam (Use): engine() is where its callbacks and widgets go.
class SocialSdk : public EngineBound {
 public:
  // Called once when an initialisation has ended, whether or not it succeeded (ask
  // IsInitialized). The argument of the hide-game callback tells whether the game is shown:
  // false when the SDK's own screens cover it, true when they are gone again.
  using InitComplete = std::function<void()>;
  using HideGame = std::function<void(bool isGameShown)>;

  virtual ~SocialSdk() = default;
  virtual bool IsInitialized() const = 0;
  // Starts the initialisation. A call while one is running or after success does nothing
  // but keep the newest callbacks.
  virtual void Init(InitComplete onInitComplete, HideGame onHideGame) = 0;
  // The notice that the app was activated (brought to the front); counted by the stand-in.
  virtual void ActivateApp() = 0;
  // Called by the engine once per frame, at its start.
  virtual void Tick() {}
};

// What the stand-in does; read from a settings file (see LoadSocialSettings) or set by tests.
struct SocialSettings {
  enum class InitOutcome { Succeed, Fail, Never };
  // How an initialisation ends: successfully, unsuccessfully (the init-complete callback
  // runs and IsInitialized stays false), or not at all (no callback).
  InitOutcome initOutcome = InitOutcome::Succeed;
  float initDelaySeconds = 0.3f;  // real seconds from Init to its end
  // Already initialised when the game starts (as after an earlier start in the same process).
  bool initializedAtStart = false;
  // The stand-in's own screen: when coverAfterSeconds >= 0, that many real seconds after a
  // successful initialisation it covers the game (hide-game callback with false) for
  // coverSeconds, then uncovers it (true).
  float coverAfterSeconds = -1;
  float coverSeconds = 2;
};

// Reads settings from a JSON object file:
//   {"init": "succeed" | "fail" | "never", "initDelaySeconds": 0.3, "initializedAtStart": false,
//    "coverAfterSeconds": -1, "coverSeconds": 2}
// Every key is optional. Returns false with a message (and leaves settings alone) when the
// file cannot be read or holds something else.
bool LoadSocialSettings(const std::string& path, SocialSettings& settings, std::string* error);

// The local stand-in: runs the settings' script on the engine's real time (so a frozen game
// still hears that it is shown again). Logs one line at each step.
class DesktopSocial : public SocialSdk {
 public:
  explicit DesktopSocial(SocialSettings settings = {});
  ~DesktopSocial() override;

  bool IsInitialized() const override;
  void Init(InitComplete onInitComplete, HideGame onHideGame) override;
  void ActivateApp() override;
  void Tick() override;

  const SocialSettings& settings() const;
  // Tests: how often Init and ActivateApp were called.
  int initCalls() const;
  int activations() const;
  // Tests: the SDK's own screen covers the game (false) or leaves it (true) now: the
  // hide-game callback runs inside this call. Nothing happens before Init gave a callback.
  void SetGameShown(bool shown);
  // Tests: ends a running initialisation now, with the settings' outcome (Never aside:
  // it then succeeds), running the init-complete callback inside this call.
  void FinishInit();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

class NullSocial : public SocialSdk {
 public:
  bool IsInitialized() const override { return false; }
  void Init(InitComplete onInitComplete, HideGame) override;
  void ActivateApp() override {}
  void Tick() override;

 private:
  InitComplete pending_;
};

namespace Social {
// The engine's implementation: NullSocial until the session (or a test) chooses one with Use.
SocialSdk& Of(Engine& engine);
// Chooses the engine's implementation (replacing the previous one; nullptr = NullSocial); from
// then on it is ticked once a frame.
SocialSdk& Use(Engine& engine, std::unique_ptr<SocialSdk> sdk);
// The engine's desktop stand-in, or nullptr when another implementation was chosen (the
// app's debug keys and tests read the one the session chose).
DesktopSocial* StandIn(const Engine& engine);
// Installs a new desktop stand-in as the engine's implementation (Use) and returns it: tests
// drive the stand-in they install.
DesktopSocial& UseStandIn(Engine& engine, SocialSettings settings = {});
}  // namespace Social

}  // namespace zem::sdk
