#pragma once
// A level's object data being edited, with undo and redo.
//
// Objects are addressed by their child indices from the level's root ({} is the root itself,
// {3, 0} the first child of its fourth child). Every edit is one step that undo takes back to
// the exact data before it and redo brings again; a new edit drops the steps undone. A step
// keeps only what it changed (a pose value, a component, a removed object with its children),
// so the history grows with the edits made, not with the level's size, and has no limit.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zem::editor {

using NodePath = std::vector<int>;

class LevelDocument {
 public:
  explicit LevelDocument(nlohmann::json level = nlohmann::json::object()) : level_(std::move(level)) {}

  const nlohmann::json& level() const { return level_; }
  // The object entry at path, or nullptr when there is none.
  const nlohmann::json* Node(const NodePath& path) const;
  // Names the data's present state among the states edits and undos led to (0: as opened);
  // a save notes it to tell whether anything changed since.
  long long revision() const { return undone_ < steps_.size() ? steps_[steps_.size() - 1 - undone_].id : 0; }

  // Sets one key of an object entry ("position", "rotation", "name", "active", ...); a null
  // value removes the key. False (nothing changed) for a path with no object, or when the
  // value is already so.
  bool SetKey(const NodePath& path, const std::string& key, nlohmann::json value);
  // Sets one field of the object's component at index (a null value removes the field, so
  // the component's default applies). False as SetKey, and for a missing component.
  bool SetField(const NodePath& path, int component, const std::string& field, nlohmann::json value);
  // Adds a component entry ({"type": ...}) at the end of the object's list, or removes one.
  bool AddComponent(const NodePath& path, nlohmann::json entry);
  bool RemoveComponent(const NodePath& path, int component);
  // Puts an object entry among parent's children at index (clamped to the list); returns its
  // path, or nullopt for a parent that is not there.
  std::optional<NodePath> Insert(const NodePath& parent, int index, nlohmann::json entry);
  // Removes the object at path with its children; the root cannot be removed.
  bool Erase(const NodePath& path);
  // A copy of the object at path, after it, named with the first free "<name> (n)" among its
  // siblings (paths name objects by name, so the copy must not shadow the original). Returns
  // the copy's path; nullopt for the root or a missing path.
  std::optional<NodePath> Duplicate(const NodePath& path);
  // Several changes as one step: every edit between Begin and End undoes at once.
  void BeginGroup();
  void EndGroup();

  bool canUndo() const { return undone_ < steps_.size(); }
  bool canRedo() const { return undone_ > 0; }
  // Takes the last step back / makes the last undone step again; false when there is none.
  bool Undo();
  bool Redo();
  std::size_t steps() const { return steps_.size() - undone_; }

  // Starts over with other data (a file read again); the history goes.
  void Reset(nlohmann::json level);

 private:
  // One change: the value at a JSON pointer before and after (absent: no such key or item).
  // An item of a list that is absent on one side is inserted or erased at its index.
  struct Change {
    nlohmann::json::json_pointer at;
    std::optional<nlohmann::json> before, after;
  };
  struct Step {
    long long id = 0;
    std::vector<Change> changes;
  };

  static nlohmann::json::json_pointer PointerOf(const NodePath& path);
  void Apply(const Change& c, bool forward);
  void Record(Change c);

  nlohmann::json level_;
  std::vector<Step> steps_;  // the last undone_ of them are undone
  std::size_t undone_ = 0;
  int group_ = 0;
  bool groupOpen_ = false;
  long long lastId_ = 0;
};

}  // namespace zem::editor
