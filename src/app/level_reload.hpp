#pragma once
// Hot reload of level files while the game runs, in play or in the editor.
//
// The files of the level controller's templates are looked at twice a second of real time
// (modification time and size), so also while game time stands still. Where the system
// reports changes to files (Linux inotify, on the files and their folders) a look reads those
// reports and stats the files only when one came, a look found a file not yet taken, or two
// seconds of the wall clock have passed since the last full look (a file on a filesystem that
// reports nothing is still seen, later); elsewhere every look stats them. A changed file is read
// (ReadLevelFile) and checked: built beside the running level, where the loader checks every
// field, and linted (app/lint.hpp). A sound file becomes its template's data and, when it is
// the level being played, the level is built again and restarts at its first stage. A file
// that does not load or lint changes nothing: the level stays as it is on screen, and the
// problem is logged and shown over the game (error()) until a later version is sound.
//
//   LevelReload::Attach(engine, *main);   // the session adds it when a game opens
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/engine_system.hpp"

class Zem_Main;

namespace zem {
class Object;
class Template;
class Text;
}  // namespace zem

namespace zem::app {

// Reads a level file (one OBJECT, as data/levels holds them). False with "<file>: <what is
// wrong>" in error. The one place the running game and the editor read level files from.
[[nodiscard]] bool ReadLevelFile(const std::string& path, nlohmann::json& out, std::string& error);

// Checks level data as the game would play it: builds it beside what runs in engine (nothing of
// it is left after) and lints it. "" when it is sound, else the loader's message or the lint's
// lines. tpl gives the file and name used in messages; first: it is the first template.
std::string CheckLevelData(Engine& engine, const Template& tpl, const nlohmann::json& data, bool first);

class LevelReload : public EngineSystem {
 public:
  // Seconds of real time between two looks at the files.
  static constexpr double kPollSeconds = 0.5;

  LevelReload(Engine& engine, Zem_Main& main);
  ~LevelReload() override;
  LevelReload(const LevelReload&) = delete;
  LevelReload& operator=(const LevelReload&) = delete;
  // Adds the reload to the engine (once; a second call returns the first).
  static LevelReload& Attach(Engine& engine, Zem_Main& main);
  static LevelReload* Of(Engine& engine) { return engine.GetSystem<LevelReload>(); }

  void OnLateFrame(float) override;
  int Order() const override { return SystemOrder::kLevelReload; }
  void OnObjectDestroyed(Object& obj) override;

  // Looks at the files now (the frame hook does it every kPollSeconds). Returns true when a
  // file changed (whether or not it was taken).
  bool Poll();
  // The problem of the last changed file that was refused, or "" (shown on screen while set).
  const std::string& error() const { return error_; }
  // Called with the template whose data a file replaced, after the level restarted.
  std::function<void(const Template&)> onReloaded;
  // While off, changes are noted but not taken (the editor takes its own saves); on again,
  // a file changed meanwhile is taken at the next look.
  void SetEnabled(bool on) { enabled_ = on; }
  // The file's present state counts as seen (a file the editor has just written itself).
  void MarkSeen(const std::string& path);

 private:
  struct Stamp {
    std::int64_t mtimeNs = -1;
    std::int64_t size = -1;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const std::string& path);
  // Whether a look must stat the files: something was reported, a file was left untaken, the
  // templates changed, or the last full look is too long ago. Reads the pending reports.
  bool NeedsFullLook();
  // Watches the files (again: a replaced file is a new one) and their folders.
  void Watch();
  void Take(const Template& tpl, std::size_t index);
  void Show(const std::string& message);

  Engine& engine_;
  Zem_Main* main_;
  std::map<std::string, Stamp> seen_;
  std::map<std::string, Stamp> refused_;  // a refused version is not tried again
  double nextPoll_ = 0;
  int notify_ = -1;                   // inotify descriptor, -1 without one
  std::vector<std::string> watched_;  // the files watched, in template order
  bool unsettled_ = false;            // the last look left a changed file untaken
  bool watchFailed_ = false;          // a file or folder could not be watched
  double lastFullLook_ = 0;           // wall clock seconds
  bool enabled_ = true;
  std::string error_;
  Object* banner_ = nullptr;
  Text* bannerText_ = nullptr;
};

}  // namespace zem::app
