#include "sdk/social/social_sdk.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/file_reader.hpp"
#include "engine/core/log.hpp"
#include "sdk/seam/sdk_seam.hpp"

namespace zem::sdk {
namespace {
using Seam = SdkSeam<SocialSdk, DesktopSocial, NullSocial, SystemOrder::kSocialSdk>;
}  // namespace

namespace {

// A settings file of a few keys; anything much bigger is not one.
constexpr std::uintmax_t kMaxSocialSettingsBytes = 64 * 1024;

// Turns negative, NaN and infinite durations into 0: -3 gives 0, 0.3 stays. A NaN or infinite due
// time would never be reached by the comparisons in Tick.
float Seconds(float s) { return std::isfinite(s) && s > 0 ? s : 0.0f; }

}  // namespace

bool LoadSocialSettings(const std::string& path, SocialSettings& settings, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  const FileText file = ReadFile(path, kMaxSocialSettingsBytes);
  if (!file.ok()) return fail(file.error);
  const nlohmann::json doc = nlohmann::json::parse(file.text, nullptr, false, true);
  if (doc.is_discarded() || !doc.is_object()) return fail("expected one JSON object");
  // Works on a copy, so an error at a later key leaves the caller's settings untouched. Keys
  // missing from the file keep the values the caller passed in, which need not be the defaults.
  SocialSettings read = settings;
  for (const auto& [key, value] : doc.items()) {
    if (key == "init") {
      // A value that is not a string becomes empty text, matches no outcome and ends in the same
      // error.
      const std::string v = value.is_string() ? value.get<std::string>() : std::string();
      if (v == "succeed")
        read.initOutcome = SocialSettings::InitOutcome::Succeed;
      else if (v == "fail")
        read.initOutcome = SocialSettings::InitOutcome::Fail;
      else if (v == "never")
        read.initOutcome = SocialSettings::InitOutcome::Never;
      else
        return fail("init: expected \"succeed\", \"fail\" or \"never\"");
    } else if (key == "initializedAtStart") {
      if (!value.is_boolean()) return fail("initializedAtStart: expected true or false");
      read.initializedAtStart = value.get<bool>();
    } else if (key == "initDelaySeconds" || key == "coverAfterSeconds" || key == "coverSeconds") {
      // Negative numbers are let through: for coverAfterSeconds they mean no covering screen, and
      // for the other two Seconds makes them 0 at use.
      if (!value.is_number() || !std::isfinite(value.get<double>())) return fail(key + ": expected a number");
      const float v = value.get<float>();
      (key == "initDelaySeconds"    ? read.initDelaySeconds
       : key == "coverAfterSeconds" ? read.coverAfterSeconds
                                    : read.coverSeconds) = v;
    } else {
      return fail("unknown key \"" + key + "\"");
    }
  }
  settings = read;
  return true;
}

struct DesktopSocial::State {
  SocialSettings settings;
  bool initialized = false;
  bool initRunning = false;
  // Has a meaning only while initRunning is set.
  double initDueAt = 0;
  InitComplete onInitComplete;
  HideGame onHideGame;
  int initCalls = 0;
  int activations = 0;
  // The own screen's script: -1 when nothing is due.
  double coverAt = -1, uncoverAt = -1;
};

DesktopSocial::DesktopSocial(SocialSettings settings) : s_(std::make_unique<State>()) {
  s_->settings = settings;
  // Skips the script altogether: a later Init only stores its callbacks, so neither init-complete
  // nor the scheduled cover follows.
  s_->initialized = settings.initializedAtStart;
}

DesktopSocial::~DesktopSocial() = default;

const SocialSettings& DesktopSocial::settings() const { return s_->settings; }
bool DesktopSocial::IsInitialized() const { return s_->initialized; }
int DesktopSocial::initCalls() const { return s_->initCalls; }
int DesktopSocial::activations() const { return s_->activations; }

void DesktopSocial::Init(InitComplete onInitComplete, HideGame onHideGame) {
  ++s_->initCalls;
  s_->onInitComplete = std::move(onInitComplete);
  s_->onHideGame = std::move(onHideGame);
  // Comes after the callbacks are stored, so a second Init during a run changes who is told but
  // not when. After a failure both flags are false and Init starts a new run.
  if (s_->initialized || s_->initRunning) return;
  s_->initRunning = true;
  s_->initDueAt = unscaledTime() + Seconds(s_->settings.initDelaySeconds);
  Log::Info("social: initialising (local stand-in)");
}

void DesktopSocial::FinishInit() {
  // Lets a test end the run early without the next Tick ending it a second time.
  if (!s_->initRunning) return;
  // Cleared before the callback runs, so that after a failure the callback can call Init and
  // really start again.
  s_->initRunning = false;
  const bool ok = s_->settings.initOutcome != SocialSettings::InitOutcome::Fail;
  s_->initialized = ok;
  Log::Info(ok ? "social: initialised" : "social: initialisation failed");
  // Tests the raw value, since Seconds would turn -1 into 0 and cover the game at once. Ending at
  // 10.0 with coverAfterSeconds 1 and coverSeconds 2 gives a cover at 11.0 and an uncover at 13.0.
  if (ok && s_->settings.coverAfterSeconds >= 0) {
    s_->coverAt = unscaledTime() + Seconds(s_->settings.coverAfterSeconds);
    s_->uncoverAt = s_->coverAt + Seconds(s_->settings.coverSeconds);
  }
  InitComplete done = s_->onInitComplete;  // the callback may start another Init
  if (done) done();
}

void DesktopSocial::ActivateApp() {
  ++s_->activations;
  Log::Info("social: app activated");
}

void DesktopSocial::SetGameShown(bool shown) {
  Log::Info(shown ? "social: the game is shown again" : "social: the SDK's screen covers the game");
  // Runs a copy, because a callback that calls Init would otherwise replace the function while it
  // is executing.
  HideGame hide = s_->onHideGame;
  if (hide) hide(shown);
}

void DesktopSocial::Tick() {
  const double now = unscaledTime();
  // With the outcome Never the run stays open, so further Init calls only swap callbacks until
  // FinishInit is called directly.
  if (s_->initRunning && s_->settings.initOutcome != SocialSettings::InitOutcome::Never && now >= s_->initDueAt)
    FinishInit();
  if (s_->coverAt >= 0 && now >= s_->coverAt) {
    // Reset before the callback, so the cover is reported once.
    s_->coverAt = -1;
    SetGameShown(false);
  }
  // Waits for the cover to have been reported. If one long frame passes both times, the same Tick
  // reports false and then true, in that order.
  if (s_->coverAt < 0 && s_->uncoverAt >= 0 && now >= s_->uncoverAt) {
    s_->uncoverAt = -1;
    SetGameShown(true);
  }
}

// Holds one callback: a second Init before the next Tick replaces the first, which is then never
// called. The hide-game callback is dropped, as nothing here covers the game.
void NullSocial::Init(InitComplete onInitComplete, HideGame) { pending_ = std::move(onInitComplete); }

void NullSocial::Tick() {
  if (!pending_) return;
  InitComplete done = std::move(pending_);
  // A moved-from std::function has no guaranteed state, so it is emptied explicitly. Doing so
  // before the call means an Init made by the callback is kept for the next Tick.
  pending_ = nullptr;
  done();
}

namespace Social {
SocialSdk& Of(Engine& engine) { return Seam::Of(engine); }
SocialSdk& Use(Engine& engine, std::unique_ptr<SocialSdk> sdk) { return Seam::Use(engine, std::move(sdk)); }
DesktopSocial* StandIn(const Engine& engine) { return Seam::StandIn(engine); }
DesktopSocial& UseStandIn(Engine& engine, SocialSettings settings) {
  return static_cast<DesktopSocial&>(Seam::Use(engine, std::make_unique<DesktopSocial>(std::move(settings))));
}

}  // namespace Social

}  // namespace zem::sdk
