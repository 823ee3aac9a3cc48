#pragma once
// Editing one level of a running game, without a window: the edit operations the editor's
// panels call, and what tests drive directly.
//
// The level is built by the game's own level controller from its template, exactly as in
// play, with game time stopped (no physics step, no routine time passes). Every change is an
// edit of the level's data (LevelDocument): the template takes the new data and the level is
// built again, then linted, and the objects the lint names are marked (a red outline; the
// selection has a white one). An edit whose data the loader refuses is taken back, and the
// loader's message is kept (lastError()). Saving writes the level file in its one layout
// (level_file.hpp). Playing puts the data into the template and lets time run; stopping builds
// the level from the data again, as it was before play.
//
//   auto editor = LevelEditor::Open(engine, *main, 0, &why);   // level 1
//   editor->SelectByRay(camera.ScreenPointToRay(pixel));
//   editor->Move(*editor->selection(), {1, 0.3f, -2});
//   editor->Save(&why);
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/lint.hpp"
#include "editor/level_document.hpp"
#include "engine/core/camera.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/ui.hpp"

class Zem_Main;

namespace zem {
class Camera;
class Canvas;
class Object;
class Template;
}  // namespace zem

namespace zem::editor {

class LevelEditor {
 public:
  // Opens template index (0 = the first) of main's level list: reads its file and builds it
  // with game time stopped and the game's screens (its canvases) hidden. nullptr with a
  // message when there is no such template or its file does not read.
  static std::unique_ptr<LevelEditor> Open(Engine& engine, Zem_Main& main, int index, std::string* error);
  ~LevelEditor();
  LevelEditor(const LevelEditor&) = delete;
  LevelEditor& operator=(const LevelEditor&) = delete;

  Engine& engine() const { return engine_; }
  const LevelDocument& document() const { return doc_; }
  const std::string& file() const;
  int index() const { return index_; }
  // The level as built now (nullptr when it could not be built).
  Object* root() const;
  Object* ObjectAt(const NodePath& path) const;
  std::optional<NodePath> PathOf(const Object& obj) const;
  // An object's path in the lint's form ("Level1/Bin/Mouth").
  std::string NameOf(const NodePath& path) const;

  // Selection.
  const std::optional<NodePath>& selection() const { return selection_; }
  void Select(std::optional<NodePath> path);
  // The deepest object whose drawn shape the ray meets first, or nullopt.
  std::optional<NodePath> Pick(const Ray& ray) const;
  // Selects what a click along the ray means: the level's top-level object holding the part
  // hit, or, when that one or a part of it is selected already, the next object down towards
  // the part. Nothing hit clears the selection. Returns the selection.
  std::optional<NodePath> SelectByRay(const Ray& ray);
  // Where the ray meets the horizontal plane at height y, or nullopt when it runs along or
  // away from it.
  static std::optional<Vec3> OnPlane(const Ray& ray, float y);

  // Edits; each is one undo step, and true when it changed the level.
  bool Move(const NodePath& path, Vec3 localPosition);
  // Turns the object about the vertical axis by degrees (its other angles kept).
  bool Rotate(const NodePath& path, float yawDegrees);
  bool SetKey(const NodePath& path, const std::string& key, nlohmann::json value);
  bool SetField(const NodePath& path, int component, const std::string& field, nlohmann::json value);
  bool AddComponent(const NodePath& path, const std::string& type);
  bool RemoveComponent(const NodePath& path, int component);
  // A new object (a cube) under parent (the root when nullopt) at the local position; selected.
  std::optional<NodePath> Add(const std::optional<NodePath>& parent, Vec3 localPosition);
  std::optional<NodePath> Duplicate(const NodePath& path);  // the copy is selected
  bool Delete(const NodePath& path);
  bool Undo();
  bool Redo();
  // The loader's message for the last edit it refused ("" after an edit it took).
  const std::string& lastError() const { return lastError_; }

  // While dragging: moves the built object only; Move makes it an edit when the drag ends.
  void Preview(const NodePath& path, Vec3 localPosition);
  // Puts the built level back as the data says (a drag given up).
  void Rebuild();

  // The lint's problems of the level as it is now, and whether an object is one they name.
  const std::vector<app::LintProblem>& problems() const { return problems_; }
  bool Marked(const NodePath& path) const;

  // Writes the level file (write aside, then rename). False with a message; the data stays.
  [[nodiscard]] bool Save(std::string* error);
  bool dirty() const { return doc_.revision() != savedRevision_; }
  // Reads the file again (its edits and history go). False with a message, nothing changed.
  [[nodiscard]] bool Reload(std::string* error);
  // Takes data as the file's new content (hot reload found it sound): the history goes.
  void TakeFileData(nlohmann::json data);

  // Play: the level as edited, from its first stage, game time running, the game's screens
  // shown. Stop: editing again, the level built as it was before play and the save's level
  // counter as it was.
  void Play();
  void Stop();
  bool playing() const { return playing_; }

 private:
  LevelEditor(Engine& engine, Zem_Main& main, int index, nlohmann::json data);
  Template* EditableTemplate() const;
  // Builds the level from the document; false with lastError_ set when the loader refuses it.
  bool Build();
  // An edit made on the document (one step) is built; a refused one is taken back.
  bool Commit(bool changed);
  void Lint();
  void MarkObjects();
  void ShowCanvases(bool on);

  Engine& engine_;
  Zem_Main* main_;
  int index_;
  LevelDocument doc_;
  long long savedRevision_ = 0;
  std::optional<NodePath> selection_;
  std::vector<app::LintProblem> problems_;
  std::string lastError_;
  std::vector<Ref<Canvas>> hidden_;
  bool playing_ = false;
  int savedCounter_ = 0;
  float savedTimeScale_ = 1;
};

}  // namespace zem::editor
