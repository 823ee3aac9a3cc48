#include "app/presentation.hpp"

#include <filesystem>
#include <ostream>
#include <sstream>

#include "app/autoplay_bot.hpp"
#include "app/decimals.hpp"
#include "app/game_session.hpp"
#include "app/pictures.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/device/frame_snapshot.hpp"
#include "engine/device/links.hpp"
#include "engine/device/screen_capture.hpp"
#include "engine/render/renderer.hpp"
#include "game/flow/zem_main.hpp"
#include "sdk/ads/desktop_ads.hpp"

namespace fs = std::filesystem;

namespace zem::app {

// Stage screenshots: a picture of the room once a stage has finished and its panel has
// settled (popped in, its line typed out); the washing stage's is the level-complete panel.
class StageShots {
 public:
  StageShots(Pictures& pictures, std::string dir, std::ostream& err)
      : pictures_(pictures), dir_(std::move(dir)), err_(err) {}

  bool enabled() const { return !dir_.empty() && !off_; }

  // Returns the file asked for, or "" (with one message the first time something fails).
  std::string Take(const std::string& name) {
    if (!enabled()) return "";
    std::error_code ec;
    fs::create_directories(dir_, ec);
    const std::string path = (fs::path(dir_) / (name + ".png")).string();
    std::string why;
    if (pictures_.Take(path, &why)) return path;
    err_ << "screenshots off: " << why << "\n";
    off_ = true;
    return "";
  }

 private:
  Pictures& pictures_;
  std::string dir_;
  std::ostream& err_;
  bool off_ = false;
};

namespace {

WindowOptions WindowOptionsOf(const AppOptions& options) {
  WindowOptions wo;
  wo.width = options.width;
  wo.height = options.height;
  return wo;
}

}  // namespace

Presentation::Presentation(const AppOptions& options, std::ostream& out, std::ostream& err)
    : options_(options), out_(out), err_(err), shotDir_(options.screenshots) {
  if (options.headless && !options.screenshots.empty())
    pictureStart_ = Pictures::StartOffscreen(options.width, options.height);
  if (!options.headless) windowStart_ = std::make_unique<WindowOpening>(WindowOptionsOf(options));
}

Presentation::~Presentation() = default;

void Presentation::Open(GameSession& session, bool replaying) {
  Engine& engine = session.engine();
  engine_ = &engine;
  const Zem_Main* main = session.main();
  int autoplay = replaying ? 0 : options_.autoplay;
  // Sound in a window only: a headless run stays silent (its back-end records what it would
  // have played). SDL_AUDIODRIVER=dummy gives a device that is heard by no one. The device
  // opens while the window does, and is closed again when no window comes.
  std::unique_ptr<audio::MixerAudio> sound;
  std::string noSound;
  if (!options_.headless) {
    if (!options_.mute)
      windowStart_->BesideVideo([&](bool window) {
        if (window) sound = audio::MixerAudio::Open(&noSound);
      });
    std::string reason;
    window_ = Renderer::Create(engine, std::move(windowStart_), &reason);
    if (window_ && window_->isOffscreen()) {
      window_.reset();
      reason = "no display available";
    }
    if (!window_ && replaying) {
      out_ << reason << ": replaying headless\n";
    } else if (!window_) {
      if (autoplay < 0) autoplay = int(main->_LEVELS.size());
      if (shotDir_.empty()) shotDir_ = (fs::path(session.dataDir()) / "screenshots").string();
      out_ << reason << ": playing " << autoplay << (autoplay == 1 ? " level" : " levels")
           << " headless with the autoplay bot\n";
    }
  } else if (!replaying && autoplay <= 0 && options_.frames < 0) {  // nothing else would ever end the run
    autoplay = int(main->_LEVELS.size());
    if (autoplay == 1)
      out_ << "headless: the autoplay bot plays the one level\n";
    else
      out_ << "headless: the autoplay bot plays all " << autoplay << " levels\n";
  }

  if (window_ && !options_.mute) {
    if (sound) {
      Log::Info("sound through SDL2_mixer on SDL's " + sound->driver() + " audio driver");
      audio::Audio::Use(engine, std::move(sound));
    } else {
      Log::Warning("no sound: " + noSound);
    }
  }
  sound.reset();
  if (window_)
    if (sdk::DesktopAds* ads = sdk::Ads::StandIn(engine)) ads->SetWindowed(true);
  if (window_ && autoplay <= 0) Device::UseLinkOpener(engine, std::make_unique<Device::SpawnLinkOpener>());

  pictures_ = std::make_unique<Pictures>(engine, window_.get(), std::move(pictureStart_));
  // The developer's screenshot tool and anything else that asks the engine for a capture.
  ScreenCapture::SetCapturer(engine, [pictures = pictures_.get()](const std::string& path, std::string* why) {
    if (!pictures->Take(path, why)) return false;
    const std::string failure = pictures->Flush();
    if (why) *why = failure;
    return failure.empty();
  });
  // Small pictures of a moment of play the game asks for (the room as a level began).
  FrameSnapshot::SetTaker(
      engine, [pictures = pictures_.get()](const FrameSnapshot::Region& region, FrameSnapshot::Deliver deliver) {
        return pictures->Snapshot(region, std::move(deliver));
      });
  shots_ = std::make_unique<StageShots>(*pictures_, shotDir_, err_);
  timer_.panelWait = AutoplayBot::kPanelWait;
  auto shotName = [](const StageDone& s) { return "level" + std::to_string(s.level) + "-" + s.stage; };
  timer_.onStageDone = [this, shotName](const StageDone& s) {
    std::ostringstream line;
    line << "level " << s.level << " (template " << s.templ << "): " << s.stage << " done in " << Decimals(s.seconds, 2)
         << " s";
    if (const std::string shot = shots_->Take(shotName(s)); !shot.empty()) line << ", screenshot " << shot;
    out_ << line.str() << "\n" << std::flush;
  };
  if (autoplay > 0) bot_ = std::make_unique<AutoplayBot>(engine, autoplay);
  if (window_)
    clock_ = std::make_unique<WindowFrameClock>(*window_);
  else
    clock_ = std::make_unique<FixedFrameClock>();
}

FrameHooks Presentation::Hooks() {
  FrameHooks hooks;
  // The bot's levels are played (or it gave up): the run is over.
  if (bot_) hooks.over = [bot = bot_.get()] { return bot->done() || bot->failed(); };
  hooks.beforeFrame = [this] {
    timer_.Poll(engine_->clock().time);
    if (bot_) bot_->BeforeFrame();
    if (window_) RunDebugKeys(*engine_);
  };
  return hooks;
}

std::string Presentation::Close() {
  const std::string unwritten = pictures_->Flush();  // the run ends when its pictures are on disk
  ScreenCapture::SetCapturer(*engine_, {});
  FrameSnapshot::SetTaker(*engine_, {});
  return unwritten;
}

void Presentation::SayWhereShotsAre() const {
  if (shots_->enabled() && timer_.levelsCompleted() + int(timer_.levels().size()) > 0 && !shotDir_.empty())
    out_ << "screenshots in " << shotDir_ << "\n";
}

}  // namespace zem::app
