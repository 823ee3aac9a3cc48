/*
 * Edits a level's JSON through small reversible changes. The public edits look up the object with
 * Node, check their arguments and hand one Change to Record, which applies it and files it under a
 * step; Undo and Redo run the same changes through Apply in either direction. The last undone_
 * entries of steps_ are the ones redo can bring back, so each position in the history is counted
 * from the end. Nothing else but Reset writes level_.
 */
#include "editor/level_document.hpp"

#include <algorithm>

namespace zem::editor {

using nlohmann::json;

// The path {3, 0} becomes "/children/3/children/0", and the empty path the empty pointer, which is
// the whole document.
json::json_pointer LevelDocument::PointerOf(const NodePath& path) {
  json::json_pointer p;
  for (int i : path) p = p / "children" / std::size_t(i);
  return p;
}

// The pointer leads into level_ itself, so it must not be used after the next change to the data.
const json* LevelDocument::Node(const NodePath& path) const {
  const json* at = &level_;
  for (int i : path) {
    if (!at->is_object() || !at->contains("children")) return nullptr;
    const json& list = (*at)["children"];
    if (!list.is_array() || i < 0 || std::size_t(i) >= list.size()) return nullptr;
    at = &list[std::size_t(i)];
  }
  return at->is_object() ? at : nullptr;
}

// Going back swaps the two sides, so an insertion undone is an erasure and the reverse. A list
// item present on both sides is replaced where it stands, without shifting its neighbours.
void LevelDocument::Apply(const Change& c, bool forward) {
  const std::optional<json>& to = forward ? c.after : c.before;
  const std::optional<json>& from = forward ? c.before : c.after;
  json& parent = level_[c.at.parent_pointer()];
  const std::string& last = c.at.back();
  if (parent.is_array()) {
    const std::size_t index = std::stoul(last);
    if (to && from) {
      parent[index] = *to;
    } else if (to) {
      // An index past the end appends.
      parent.insert(parent.begin() + std::ptrdiff_t(std::min(index, parent.size())), *to);
    } else if (index < parent.size()) {
      parent.erase(parent.begin() + std::ptrdiff_t(index));
    }
  } else if (to) {
    parent[last] = *to;
  } else {
    parent.erase(last);
  }
}

void LevelDocument::Record(Change c) {
  Apply(c, true);
  // The undone steps go only now, once the change has been applied.
  steps_.resize(steps_.size() - undone_);
  undone_ = 0;
  if (group_ > 0 && groupOpen_) {
    steps_.back().changes.push_back(std::move(c));
  } else {
    // Ids are not reused: an edit made after an undo gets a new one, so revision() tells it from
    // the step it replaced.
    steps_.push_back(Step{++lastId_, {}});
    steps_.back().changes.push_back(std::move(c));
    if (group_ > 0) groupOpen_ = true;
  }
}

void LevelDocument::BeginGroup() {
  // Only the outermost group resets the flag, so nested groups join one step. The step itself is
  // made by the first edit, and a group without edits leaves none.
  if (group_++ == 0) groupOpen_ = false;
}

void LevelDocument::EndGroup() {
  if (group_ > 0) --group_;
}

bool LevelDocument::SetKey(const NodePath& path, const std::string& key, json value) {
  const json* node = Node(path);
  // The child list is changed through Insert and Erase, not as a key.
  if (!node || key == "children" || key.empty()) return false;
  std::optional<json> before;
  if (node->contains(key)) before = (*node)[key];
  std::optional<json> after;
  if (!value.is_null()) after = std::move(value);
  // Removing a key that is not there also ends here, both sides being absent.
  if (before == after) return false;
  Record({PointerOf(path) / key, std::move(before), std::move(after)});
  return true;
}

bool LevelDocument::SetField(const NodePath& path, int component, const std::string& field, json value) {
  const json* node = Node(path);
  if (!node || field.empty() || field == "type" || !node->contains("components")) return false;
  const json& list = (*node)["components"];
  if (!list.is_array() || component < 0 || std::size_t(component) >= list.size() ||
      !list[std::size_t(component)].is_object())
    return false;
  const json& entry = list[std::size_t(component)];
  std::optional<json> before;
  if (entry.contains(field)) before = entry[field];
  std::optional<json> after;
  if (!value.is_null()) after = std::move(value);
  if (before == after) return false;
  Record({PointerOf(path) / "components" / std::size_t(component) / field, std::move(before), std::move(after)});
  return true;
}

bool LevelDocument::AddComponent(const NodePath& path, json entry) {
  const json* node = Node(path);
  if (!node || !entry.is_object()) return false;
  if (!node->contains("components")) {
    // The change is the whole new list, so undo removes the "components" key again and does not
    // leave an empty list.
    Record({PointerOf(path) / "components", std::nullopt, json::array({std::move(entry)})});
    return true;
  }
  const std::size_t n = (*node)["components"].size();
  Record({PointerOf(path) / "components" / n, std::nullopt, std::move(entry)});
  return true;
}

bool LevelDocument::RemoveComponent(const NodePath& path, int component) {
  const json* node = Node(path);
  if (!node || !node->contains("components")) return false;
  const json& list = (*node)["components"];
  if (!list.is_array() || component < 0 || std::size_t(component) >= list.size()) return false;
  Record({PointerOf(path) / "components" / std::size_t(component), list[std::size_t(component)], std::nullopt});
  return true;
}

std::optional<NodePath> LevelDocument::Insert(const NodePath& parent, int index, json entry) {
  const json* node = Node(parent);
  if (!node || !entry.is_object()) return std::nullopt;
  NodePath at = parent;
  if (!node->contains("children")) {
    Record({PointerOf(parent) / "children", std::nullopt, json::array({std::move(entry)})});
    at.push_back(0);
    return at;
  }
  const int n = int((*node)["children"].size());
  // With four children, an index of 9 becomes 4, the end of the list, and -1 becomes 0.
  const int i = std::clamp(index, 0, n);
  Record({PointerOf(parent) / "children" / std::size_t(i), std::nullopt, std::move(entry)});
  at.push_back(i);
  return at;
}

bool LevelDocument::Erase(const NodePath& path) {
  const json* node = Node(path);
  if (!node || path.empty()) return false;
  Record({PointerOf(path), *node, std::nullopt});
  return true;
}

std::optional<NodePath> LevelDocument::Duplicate(const NodePath& path) {
  const json* node = Node(path);
  if (!node || path.empty()) return std::nullopt;
  // Copied before Insert, which alters the list that node points into.
  json copy = *node;
  const NodePath parent(path.begin(), path.end() - 1);
  const json& siblings = (*Node(parent))["children"];
  auto taken = [&](const std::string& name) {
    for (const json& s : siblings)
      if (s.is_object() && s.value("name", std::string("Object")) == name) return true;
    return false;
  };
  const std::string base = copy.value("name", std::string("Object"));
  std::string name;
  // Beside "Crate" and "Crate (2)", a copy of "Crate" is named "Crate (3)"; a copy of "Crate (2)"
  // becomes "Crate (2) (2)".
  for (int n = 2;; ++n) {
    name = base + " (" + std::to_string(n) + ")";
    if (!taken(name)) break;
  }
  copy["name"] = name;
  return Insert(parent, path.back() + 1, std::move(copy));
}

bool LevelDocument::Undo() {
  if (!canUndo()) return false;
  // With five steps of which two are undone, this is index 2, the third step. Its changes are
  // taken back last first, because a later one may use list indices that an earlier one shifted.
  const Step& step = steps_[steps_.size() - 1 - undone_];
  for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it) Apply(*it, false);
  ++undone_;
  return true;
}

bool LevelDocument::Redo() {
  if (!canRedo()) return false;
  // Counted down first, so that the same index expression now names the step to redo.
  --undone_;
  for (const Change& c : steps_[steps_.size() - 1 - undone_].changes) Apply(c, true);
  return true;
}

// lastId_ runs on, so ids from before the reset do not come back, while revision() is 0 until the
// next edit.
void LevelDocument::Reset(json level) {
  level_ = std::move(level);
  steps_.clear();
  undone_ = 0;
}

}  // namespace zem::editor
