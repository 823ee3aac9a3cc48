/*
 * Polls the level files, and carries a changed one through reading, checking, replacing the
 * template's data and restarting the level. OnLateFrame paces Poll, NeedsFullLook decides whether
 * the files must be examined at all, and Take does the work for one file. A template's data is
 * replaced only after every check has passed, so a refusal at any step leaves the game as it was.
 * The controller can be destroyed while this system lives; main_ then becomes null and polling
 * stops.
 */
#include "app/level_reload.hpp"

#include <sys/stat.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/lint.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/data/template_library.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_storage.hpp"

namespace zem::app {
namespace {

// What the banner shows of a long message (the log has all of it).
constexpr std::size_t kBannerChars = 600;

// Wall clock seconds between two full looks while nothing is reported.
constexpr double kFullLookSeconds = 2.0;

// A steady clock does not jump when the system time is set, so the interval between full looks
// stays true.
double WallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

bool ReadLevelFile(const std::string& path, nlohmann::json& out, std::string& error) {
  return data::ReadObjectFile(path, out, error);
}

// Works on a separate trial template, so tpl keeps its present data whatever the outcome. A failed
// build without a message gets a general one, because an empty result would mean that the data is
// sound.
std::string CheckLevelData(Engine& engine, const Template& tpl, const nlohmann::json& data, bool first) {
  const Template trial(tpl.name(), tpl.file(), data, tpl.dir());
  std::string why;
  Object* level = data::Instantiate(engine, trial, nullptr, &why);
  if (!level) return why.empty() ? tpl.file() + ": the level cannot be built" : why;
  std::string lines;
  for (const LintProblem& p : LintLevel(trial, *level, first)) lines += (lines.empty() ? "" : "\n") + p.Line();
  engine.DestroyImmediate(*level);
  return lines;
}

LevelReload::LevelReload(Engine& engine, Zem_Main& main) : engine_(engine), main_(&main) {
#ifdef __linux__
  // Non-blocking, so that the draining loop in NeedsFullLook ends instead of stalling the frame.
  // If this fails notify_ stays negative and every look examines the files.
  notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
#endif
  Watch();  // before the stamps: a change in between is reported
  for (const Template* tpl : main._LEVELS)
    if (tpl) seen_[tpl->file()] = StampOf(tpl->file());
  lastFullLook_ = WallNow();
  nextPoll_ = engine.clock().unscaledTime + kPollSeconds;
}

LevelReload::~LevelReload() {
#ifdef __linux__
  if (notify_ >= 0) ::close(notify_);
#endif
}

// Rebuilds the list from the templates as they are now. A null template keeps an empty entry,
// because NeedsFullLook compares the two lists index by index. Adding a watch for a file already
// watched gives back the same watch, so repeated calls do not pile up duplicates.
void LevelReload::Watch() {
  watched_.clear();
  watchFailed_ = false;
  if (!main_) return;
  for (const Template* tpl : main_->_LEVELS) watched_.push_back(tpl ? tpl->file() : std::string());
#ifdef __linux__
  if (notify_ < 0) return;
  constexpr std::uint32_t kFile = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
  constexpr std::uint32_t kFolder = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                    IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
  for (const std::string& file : watched_) {
    if (file.empty()) continue;
    // The file itself (through a link, to what it names) and its folder (a file replaced by
    // a rename, or made anew). A path that cannot be watched is looked at every time.
    const std::string folder = std::filesystem::path(file).parent_path().string();
    // A missing file is no failure: the watch on its folder reports when it appears.
    if (::inotify_add_watch(notify_, file.c_str(), kFile) < 0 && errno != ENOENT) watchFailed_ = true;
    if (::inotify_add_watch(notify_, folder.empty() ? "." : folder.c_str(), kFolder) < 0) watchFailed_ = true;
  }
#endif
}

bool LevelReload::NeedsFullLook() {
  // Without a descriptor nothing can be reported, so each look counts as having a report.
  bool reported = notify_ < 0;
#ifdef __linux__
  if (notify_ >= 0) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      // The reports are not decoded; that one came is enough. All of them are read so that old
      // ones do not trigger the next look as well.
      const ssize_t n = ::read(notify_, buffer, sizeof buffer);
      if (n > 0) {
        reported = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
  }
#endif
  bool sameFiles = main_ && watched_.size() == main_->_LEVELS.size();
  for (std::size_t i = 0; sameFiles && i < watched_.size(); ++i) {
    const Template* tpl = main_->_LEVELS[i];
    sameFiles = tpl ? watched_[i] == tpl->file() : watched_[i].empty();
  }
  const double now = WallNow();
  // Skips the look only when everything is quiet. With a look each half second, an idle game
  // examines the files at about every fourth one.
  if (!reported && sameFiles && !unsettled_ && !watchFailed_ && now - lastFullLook_ < kFullLookSeconds) return false;
  lastFullLook_ = now;
  // Cleared before the look; Poll sets it again if it still leaves a changed file untaken.
  unsettled_ = false;
  // Done before Poll takes its stamps, so a change that falls between the two is reported at the
  // next look.
  if (reported || !sameFiles || watchFailed_) Watch();
  return true;
}

LevelReload& LevelReload::Attach(Engine& engine, Zem_Main& main) {
  if (LevelReload* r = Of(engine)) return *r;
  return engine.AddSystem<LevelReload>(engine, main);
}

LevelReload::Stamp LevelReload::StampOf(const std::string& path) {
  struct stat st {};
  // A missing file gives the default stamp of -1 and -1, so vanishing and reappearing both count
  // as changes. The time is in nanoseconds: 5 s and 20 ns become 5000000020.
  if (::stat(path.c_str(), &st) != 0) return {};
  return {std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, std::int64_t(st.st_size)};
}

void LevelReload::OnLateFrame(float) {
  const double now = engine_.clock().unscaledTime;
  if (now < nextPoll_) return;
  // Counted from now and not from the missed due time, so a long frame is not followed by a burst
  // of looks.
  nextPoll_ = now + kPollSeconds;
  Poll();
}

void LevelReload::OnObjectDestroyed(Object& obj) {
  if (&obj == banner_) {
    banner_ = nullptr;
    bannerText_ = nullptr;
  }
  if (main_ && &obj == &main_->object()) main_ = nullptr;
}

void LevelReload::MarkSeen(const std::string& path) { seen_[path] = StampOf(path); }

bool LevelReload::Poll() {
  if (!main_) return false;
  if (!NeedsFullLook()) return false;
  bool changed = false;
  for (std::size_t i = 0; i < main_->_LEVELS.size(); ++i) {
    const Template* tpl = main_->_LEVELS[i];
    if (!tpl) continue;
    const Stamp now = StampOf(tpl->file());
    // A path not met before gets the default stamp here, so an existing file of a newly added
    // template counts as changed.
    Stamp& seen = seen_[tpl->file()];
    if (now == seen) continue;
    changed = true;
    // seen is left alone, so the difference is still there once reloading is switched on again.
    if (!enabled_) {
      unsettled_ = true;
      continue;
    }
    // Noted before Take, so a version that fails is not tried again at each look.
    seen = now;
    if (auto r = refused_.find(tpl->file()); r != refused_.end() && r->second == now) continue;
    Take(*tpl, i);
    // Restarting the level or the onReloaded callback may destroy the controller, and the loop
    // condition reads through main_.
    if (!main_) break;
  }
  return changed;
}

void LevelReload::Take(const Template& tpl, std::size_t index) {
  nlohmann::json data;
  std::string why;
  if (!ReadLevelFile(tpl.file(), data, why)) {
    // A file caught while an editor replaces it reads as missing for a moment: the next look
    // sees the new one.
    refused_[tpl.file()] = StampOf(tpl.file());
    Show(why);
    return;
  }
  why = CheckLevelData(engine_, tpl, data, index == 0);
  if (!why.empty()) {
    refused_[tpl.file()] = StampOf(tpl.file());
    Show(why);
    return;
  }
  auto* library = engine_.GetSystem<data::SceneLibrary>();
  Template* editable = library ? library->Editable(tpl) : nullptr;
  if (!editable) {
    Show(tpl.file() + ": the level is not one of the loaded scene's templates; not reloaded");
    return;
  }
  editable->SetData(std::move(data));
  refused_.erase(tpl.file());
  Log::Info("level file reloaded: " + tpl.file(), &main_->object());
  Show("");
  // Another level only gets its new data and shows it when it is next built. A negative
  // current_level converts to a huge index and matches nothing.
  const bool playing = main_->_STORAGE && std::size_t(main_->_STORAGE->current_level) == index;
  if (playing) main_->RestartLevel();
  if (onReloaded) onReloaded(tpl);
}

// An empty message clears error_ and hides the banner. The banner is built at the first problem
// and then kept for later ones.
void LevelReload::Show(const std::string& message) {
  error_ = message;
  if (!message.empty() && main_)
    Log::Error("level file not reloaded, the level stays as it was: " + message, &main_->object());
  if (message.empty()) {
    if (banner_) banner_->SetActive(false);
    return;
  }
  if (!banner_) {
    banner_ = &engine_.CreateObject("LevelFileError");
    banner_->SetLayer(kUiLayer);
    banner_->AddComponent<Canvas>().sortOrder = 1000;
    Object& panel = engine_.CreateObject("Panel", banner_);
    panel.SetLayer(kUiLayer);
    auto& rect = panel.AddComponent<RectTransform>();
    rect.anchorMin = {0, 1};
    rect.anchorMax = {1, 1};
    rect.pivot = {0.5f, 1};
    rect.sizeDelta = {-40, 420};
    rect.anchoredPosition = {0, -260};
    auto& back = panel.AddComponent<Image>();
    back.color = {0.45f, 0.05f, 0.05f, 0.88f};
    back.raycastTarget = false;
    Object& line = engine_.CreateObject("Line", &panel);
    line.SetLayer(kUiLayer);
    auto& lineRect = line.AddComponent<RectTransform>();
    lineRect.anchorMin = {0, 0};
    lineRect.anchorMax = {1, 1};
    lineRect.sizeDelta = {-40, -30};
    bannerText_ = &line.AddComponent<Text>();
    bannerText_->fontSize = 34;
    bannerText_->align = TextAlign::Left;
    bannerText_->valign = TextVAlign::Top;
    bannerText_->color = {1, 1, 1, 1};
  }
  std::string shown = "Level file not reloaded:\n" + message;
  // The heading counts towards the limit: a message cut here shows 600 bytes and three dots.
  if (shown.size() > kBannerChars) shown = shown.substr(0, kBannerChars) + "...";
  if (bannerText_) bannerText_->text = shown;
  banner_->SetActive(true);
}

}  // namespace zem::app
