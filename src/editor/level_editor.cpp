/*
 * Edits one level of the running game by changing its JSON document and building the level again
 * from it. An edit goes to doc_, then through Commit, which has the loader try the result and
 * undoes it if refused; Rebuild then puts the data into the scene's template, restarts the level,
 * lints it and outlines the objects. Paths of child indices tie the document to the built objects,
 * so picking and marking work only while both have the same order. Play and Stop switch between
 * the running game and the frozen level being edited, and Rebuild does nothing during play.
 */
#include "editor/level_editor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/level_reload.hpp"
#include "editor/level_file.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/data/template_library.hpp"
#include "engine/render/mesh_data.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_storage.hpp"

namespace zem::editor {
namespace {

using nlohmann::json;

const Color kSelectedColour{1, 1, 1, 1};
const Color kMarkedColour{1, 0.15f, 0.1f, 1};

// Pose values are kept to a tenth of a millimetre and a thousandth of a degree: the file
// then holds short numbers, and a value read back is the value written.
double Round(double v, double step) { return std::round(v / step) * step + 0.0; }

// Round's added 0.0 turns a negative zero into plain zero: -0.00003 at a step of 0.0001 rounds to
// -0 and is written as 0.
json Vec(Vec3 v, double step) { return json::array({Round(v.x, step), Round(v.y, step), Round(v.z, step)}); }

// The box round a renderer's mesh in its object's frame.
void LocalBounds(const MeshRenderer& r, Vec3& lo, Vec3& hi) {
  // Half the box's size on each axis, centred on the object's origin; cube and sphere keep 0.5.
  // The flat kinds get a thickness of 0.002 so that the box has some depth to hit.
  Vec3 half(0.5f);
  switch (r.mesh) {
    case MeshKind::Cube:
    case MeshKind::Sphere:
      break;
    case MeshKind::Cylinder:
    case MeshKind::Capsule:
      half = {0.5f, 1, 0.5f};
      break;
    case MeshKind::Plane:
      half = {5, 0.001f, 5};
      break;
    case MeshKind::Quad:
      half = {0.5f, 0.5f, 0.001f};
      break;
    default: {
      // Other kinds have no fixed size, so the mesh is made and its vertices measured. One without
      // vertices falls back to the unit box.
      const render::MeshData made = render::MakeMesh(r.mesh, r.shape);
      if (made.vertices.empty()) break;
      lo = hi = made.vertices.front().position;
      for (const render::Vertex& v : made.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
      }
      return;
    }
  }
  lo = -half;
  hi = half;
}

// The distance along the ray to where it enters the object's box, or a negative number.
float HitBox(const Ray& ray, const Object& obj, Vec3 lo, Vec3 hi) {
  // The ray is brought into the object's frame, where the box is aligned with the axes. The
  // direction has w = 0, so the object's position does not shift it, and it is left unnormalised.
  const Mat4 toLocal = obj.transform().worldToLocal();
  const Vec3 o = Vec3(toLocal * Vec4(ray.origin, 1));
  const Vec3 d = Vec3(toLocal * Vec4(ray.direction, 0));
  // Starting at 0 leaves out what lies behind the origin. A ray that starts inside the box enters
  // at 0, which gives a distance of 0.
  float tmin = 0, tmax = std::numeric_limits<float>::max();
  for (int k = 0; k < 3; ++k) {
    // The ray runs along this pair of faces: it either lies between them all the way or misses,
    // and dividing by d[k] would be meaningless.
    if (std::abs(d[k]) < 1e-9f) {
      if (o[k] < lo[k] || o[k] > hi[k]) return -1;
      continue;
    }
    float a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
    if (a > b) std::swap(a, b);
    // The part of the ray inside all the slabs so far. Slabs of 2 to 3 and 1 to 2.5 leave 2 to
    // 2.5; a third from 2.6 to 4 leaves nothing, a miss.
    tmin = std::max(tmin, a);
    tmax = std::min(tmax, b);
    if (tmin > tmax) return -1;
  }
  // Measured in world units, because tmin depends on the object's scale and the direction's
  // length, and Pick compares distances between objects.
  const Vec3 entry = Vec3(obj.transform().localToWorld() * Vec4(o + d * tmin, 1));
  return glm::length(entry - ray.origin);
}

// A path starts with itself, and every path starts with the empty one.
bool StartsWith(const NodePath& path, const NodePath& prefix) {
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

LevelEditor::LevelEditor(Engine& engine, Zem_Main& main, int index, json data)
    : engine_(engine), main_(&main), index_(index), doc_(std::move(data)) {}

std::unique_ptr<LevelEditor> LevelEditor::Open(Engine& engine, Zem_Main& main, int index, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return nullptr;
  };
  if (index < 0 || std::size_t(index) >= main._LEVELS.size() || !main._LEVELS[std::size_t(index)])
    return fail("no level " + std::to_string(index + 1) + " (the scene has " + std::to_string(main._LEVELS.size()) +
                ")");
  if (!main._STORAGE) return fail("the level controller has no save data");
  json data;
  std::string why;
  if (!app::ReadLevelFile(main._LEVELS[std::size_t(index)]->file(), data, why)) return fail(why);
  std::unique_ptr<LevelEditor> e(new LevelEditor(engine, main, index, std::move(data)));
  // Both are noted before Stop, which halts the clock and sets the save's counter to this level.
  // If a later check fails, destroying e puts the counter back and shows the canvases.
  e->savedCounter_ = main._STORAGE->current_level;
  // A clock already standing still would leave Play frozen, so 1 is used then.
  e->savedTimeScale_ = engine.clock().timeScale > 0 ? engine.clock().timeScale : 1;
  if (!e->EditableTemplate()) return fail("level " + std::to_string(index + 1) + " is not a template of the scene");
  e->Stop();
  if (!e->root())
    return fail(e->lastError_.empty() ? "level " + std::to_string(index + 1) + " cannot be built" : e->lastError_);
  return e;
}

LevelEditor::~LevelEditor() {
  if (main_ && main_->_STORAGE) main_->_STORAGE->current_level = savedCounter_;
  ShowCanvases(true);
}

const std::string& LevelEditor::file() const { return main_->_LEVELS[std::size_t(index_)]->file(); }

Template* LevelEditor::EditableTemplate() const {
  auto* library = engine_.GetSystem<data::SceneLibrary>();
  return library ? library->Editable(*main_->_LEVELS[std::size_t(index_)]) : nullptr;
}

Object* LevelEditor::root() const {
  Object* level = main_ ? main_->level() : nullptr;
  return level && level->IsAlive() ? level : nullptr;
}

// Follows the same indices through the built objects that Node follows through the data; nullptr
// where the built level has no such child.
Object* LevelEditor::ObjectAt(const NodePath& path) const {
  Object* at = root();
  // The loader builds an entry's children in order and before anything its components add.
  for (int i : path) {
    if (!at || i < 0 || std::size_t(i) >= at->children().size()) return nullptr;
    at = at->children()[std::size_t(i)];
  }
  return at;
}

std::optional<NodePath> LevelEditor::PathOf(const Object& obj) const {
  const Object* level = root();
  NodePath path;
  // Climbs from the object to the level's root, putting each index in front. Reaching the top
  // without meeting the root means the object is not part of this level. The root itself gives the
  // empty path.
  for (const Object* o = &obj; o != level; o = o->parent()) {
    if (!o || !o->parent()) return std::nullopt;
    const auto& siblings = o->parent()->children();
    const auto it = std::find(siblings.begin(), siblings.end(), o);
    path.insert(path.begin(), int(it - siblings.begin()));
  }
  if (!doc_.Node(path)) return std::nullopt;  // made by a component, not an entry of the file
  return path;
}

// Names joined by "/", starting with the root's, as in "Level/Wall/Lamp". Marked compares this
// text with the lint problems' paths, so the form must match theirs, including "Object" for an
// entry without a name.
std::string LevelEditor::NameOf(const NodePath& path) const {
  std::string name = doc_.level().value("name", std::string("Object"));
  NodePath at;
  for (int i : path) {
    at.push_back(i);
    const json* node = doc_.Node(at);
    name += "/" + (node ? node->value("name", std::string("Object")) : std::string("?"));
  }
  return name;
}

// A path with no entry in the document clears the selection.
void LevelEditor::Select(std::optional<NodePath> path) {
  if (path && !doc_.Node(*path)) path.reset();
  selection_ = std::move(path);
  MarkObjects();
}

// Tests boxes, not triangles, so a ray passing close by a round mesh can still hit it. The nearest
// box wins, and of equal distances the first found.
std::optional<NodePath> LevelEditor::Pick(const Ray& ray) const {
  Object* level = root();
  if (!level) return std::nullopt;
  float best = std::numeric_limits<float>::max();
  const Object* hit = nullptr;
  for (MeshRenderer* r : level->GetComponentsInChildren<MeshRenderer>()) {
    if (!r->enabled()) continue;
    Vec3 lo, hi;
    LocalBounds(*r, lo, hi);
    const float d = HitBox(ray, r->object(), lo, hi);
    if (d >= 0 && d < best) {
      best = d;
      hit = &r->object();
    }
  }
  // A part made by a component belongs to the entry above it.
  for (const Object* o = hit; o; o = o->parent())
    if (auto path = PathOf(*o)) return path;
  return std::nullopt;
}

// Each further pick on the same spot goes one level deeper. If the ray hits {3, 0, 2}, the
// selection becomes {3}, then {3, 0}, then {3, 0, 2}, and stays there. A hit outside the selected
// object starts again at the top-level object, and a miss or a hit on the root itself selects
// nothing.
std::optional<NodePath> LevelEditor::SelectByRay(const Ray& ray) {
  std::optional<NodePath> hit = Pick(ray);
  if (!hit || hit->empty()) {
    Select(std::nullopt);
    return selection_;
  }
  NodePath next{hit->front()};
  if (selection_ && StartsWith(*hit, *selection_) && !selection_->empty())
    next.assign(hit->begin(), hit->begin() + std::ptrdiff_t(std::min(hit->size(), selection_->size() + 1)));
  Select(next);
  return selection_;
}

// From a height of 10 with direction.y = -0.5, the plane y = 0 is met at t = 20. A ray nearly
// parallel to the plane, or one that would meet it behind or at its origin, gives nullopt.
std::optional<Vec3> LevelEditor::OnPlane(const Ray& ray, float y) {
  if (std::abs(ray.direction.y) < 1e-6f) return std::nullopt;
  const float t = (y - ray.origin.y) / ray.direction.y;
  if (t <= 0) return std::nullopt;
  return ray.origin + ray.direction * t;
}

bool LevelEditor::Build() {
  Template* tpl = EditableTemplate();
  if (!tpl || !main_) return false;
  // The data and the counter are both set before the restart, so that it finds this level with the
  // edits in it.
  tpl->SetData(doc_.level());
  main_->_STORAGE->current_level = index_;
  main_->RestartLevel();
  if (!root()) {
    lastError_ = "the level cannot be built (see the log)";
    return false;
  }
  return true;
}

// Called with the result of an edit already made in doc_; false means the document refused it or
// nothing changed, and there is nothing to build or take back.
bool LevelEditor::Commit(bool changed) {
  if (!changed) return false;
  // The loader checks every field: an edit it refuses is taken back before anything is built.
  std::string loadError;
  {
    // A template of its own, so the scene's template keeps its data until the edit has passed. The
    // object built from it serves only as the test and is destroyed at once.
    Template trial(EditableTemplate()->name(), file(), doc_.level(), EditableTemplate()->dir());
    Object* level = data::Instantiate(engine_, trial, nullptr, &loadError);
    if (level) engine_.DestroyImmediate(*level);
  }
  if (!loadError.empty()) {
    lastError_ = loadError;
    doc_.Undo();
    return false;
  }
  lastError_.clear();
  Rebuild();
  return true;
}

void LevelEditor::Rebuild() {
  // During play the edits stay in the document, and Stop builds them.
  if (playing_) return;
  Build();
  // Linting needs the freshly built level, and marking needs the lint's problems, so the order
  // matters.
  Lint();
  MarkObjects();
}

void LevelEditor::Lint() {
  // Cleared first, so that a level that could not be built does not keep the problems of the
  // previous one.
  problems_.clear();
  if (Object* level = root()) problems_ = app::LintLevel(*EditableTemplate(), *level, index_ == 0);
}

// The match is by name, so siblings sharing a name are marked together.
bool LevelEditor::Marked(const NodePath& path) const {
  const std::string name = NameOf(path);
  for (const app::LintProblem& p : problems_)
    if (p.path == name) return true;
  return false;
}

void LevelEditor::MarkObjects() {
  Object* level = root();
  if (!level || playing_) return;
  // Every outline is switched off first, on inactive objects too, and then only those needed go on
  // again. An Outline added here is on the built object alone and does not enter the document or
  // the saved file.
  for (Outline* o : level->GetComponentsInChildren<Outline>(true)) o->SetEnabled(false);
  auto mark = [](Object* obj, Color colour) {
    if (!obj) return;
    Outline* o = obj->GetComponent<Outline>();
    if (!o) o = &obj->AddComponent<Outline>();
    o->color = colour;
    o->SetEnabled(true);
  };
  // Walks the document's entries, not the built objects, so parts added by components are not
  // looked at.
  std::vector<NodePath> stack{{}};
  while (!stack.empty()) {
    NodePath at = std::move(stack.back());
    stack.pop_back();
    if (Marked(at)) mark(ObjectAt(at), kMarkedColour);
    const json* node = doc_.Node(at);
    if (node && node->contains("children"))
      for (int i = 0; i < int((*node)["children"].size()); ++i) {
        NodePath child = at;
        child.push_back(i);
        stack.push_back(std::move(child));
      }
  }
  // Done last, so a selected object that also has a problem shows the selection's colour.
  if (selection_) mark(ObjectAt(*selection_), kSelectedColour);
}

bool LevelEditor::Move(const NodePath& path, Vec3 p) { return Commit(doc_.SetKey(path, "position", Vec(p, 1e-4))); }

bool LevelEditor::Rotate(const NodePath& path, float yawDegrees) {
  const json* node = doc_.Node(path);
  if (!node || path.empty()) return false;
  json r = node->contains("rotation") ? (*node)["rotation"] : json::array({0, 0, 0});
  if (!r.is_array() || r.size() != 3 || !r[1].is_number()) return false;
  // fmod leaves a value between -360 and 360, so one turn either way brings it above -180 and up
  // to 180 before rounding: 170 + 30 = 200 becomes -160, and -170 - 10 = -180 becomes 180.
  double yaw = std::fmod(r[1].get<double>() + double(yawDegrees), 360.0);
  if (yaw > 180) yaw -= 360;
  if (yaw <= -180) yaw += 360;
  r[1] = Round(yaw, 1e-3);
  return Commit(doc_.SetKey(path, "rotation", std::move(r)));
}

bool LevelEditor::SetKey(const NodePath& path, const std::string& key, json value) {
  return Commit(doc_.SetKey(path, key, std::move(value)));
}

bool LevelEditor::SetField(const NodePath& path, int component, const std::string& field, json value) {
  return Commit(doc_.SetField(path, component, field, std::move(value)));
}

bool LevelEditor::AddComponent(const NodePath& path, const std::string& type) {
  // Checked before the document is touched, so an unknown type leaves no step in the history.
  if (!data::Registry::Global().Find(type)) {
    lastError_ = type + ": unknown component type";
    return false;
  }
  return Commit(doc_.AddComponent(path, json{{"type", type}}));
}

bool LevelEditor::RemoveComponent(const NodePath& path, int component) {
  return Commit(doc_.RemoveComponent(path, component));
}

std::optional<NodePath> LevelEditor::Add(const std::optional<NodePath>& parent, Vec3 p) {
  json entry = {{"name", "Object"},
                {"position", Vec(p, 1e-4)},
                {"components", json::array({json{{"type", "MeshRenderer"}, {"mesh", "cube"}}})}};
  // Insert clamps the index, so the largest int means the end of the list. Without a parent the
  // object goes under the root.
  auto at = doc_.Insert(parent.value_or(NodePath{}), std::numeric_limits<int>::max(), std::move(entry));
  if (!at || !Commit(true)) return std::nullopt;
  Select(at);
  return at;
}

std::optional<NodePath> LevelEditor::Duplicate(const NodePath& path) {
  auto at = doc_.Duplicate(path);
  if (!at || !Commit(true)) return std::nullopt;
  Select(at);
  return at;
}

bool LevelEditor::Delete(const NodePath& path) {
  if (!Commit(doc_.Erase(path))) return false;
  // Covers the deleted object and everything beneath it.
  if (selection_ && StartsWith(*selection_, path)) Select(std::nullopt);
  return true;
}

bool LevelEditor::Undo() {
  if (!doc_.Undo()) return false;
  // Reset directly and not through Select, which would mark objects of the level about to be
  // replaced; Rebuild marks them afterwards.
  if (selection_ && !doc_.Node(*selection_)) selection_.reset();
  Rebuild();
  return true;
}

bool LevelEditor::Redo() {
  if (!doc_.Redo()) return false;
  if (selection_ && !doc_.Node(*selection_)) selection_.reset();
  Rebuild();
  return true;
}

// Moves only the built object: no step is recorded, and the next rebuild puts it back where the
// document has it. Move is what records a position.
void LevelEditor::Preview(const NodePath& path, Vec3 p) {
  if (Object* obj = ObjectAt(path)) obj->transform().SetLocalPosition(p);
}

bool LevelEditor::Save(std::string* error) {
  if (!WriteFileReplacing(file(), CanonicalLevelText(doc_.level()), error)) return false;
  // Noted only after the write has succeeded, so a failed save still counts as unsaved.
  savedRevision_ = doc_.revision();
  // The game's watch on the file takes this save as seen: the level is already as it says.
  if (auto* reload = app::LevelReload::Of(engine_)) reload->MarkSeen(file());
  Log::Info("level saved: " + file(), &main_->object());
  return true;
}

bool LevelEditor::Reload(std::string* error) {
  json data;
  std::string why;
  // Read into a separate value, so a file that fails leaves the document and its history as they
  // were.
  if (!app::ReadLevelFile(file(), data, why)) {
    if (error) *error = why;
    return false;
  }
  TakeFileData(std::move(data));
  return true;
}

void LevelEditor::TakeFileData(json data) {
  doc_.Reset(std::move(data));
  savedRevision_ = doc_.revision();
  if (selection_ && !doc_.Node(*selection_)) selection_.reset();
  if (playing_) {
    // The running level is left alone; the new data waits in the template for the next restart.
    EditableTemplate()->SetData(doc_.level());
  } else {
    Rebuild();
  }
}

void LevelEditor::ShowCanvases(bool on) {
  if (on) {
    for (Ref<Canvas>& c : hidden_)
      if (Canvas* canvas = c.Get()) canvas->SetEnabled(true);
    hidden_.clear();
    return;
  }
  for (Object* r : engine_.roots())
    for (Canvas* c : r->GetComponentsInChildren<Canvas>(true))
      if (c->enabled() && r->name() != "LevelFileError") {
        c->SetEnabled(false);
        hidden_.emplace_back(c);
      }
}

void LevelEditor::Play() {
  if (playing_) return;
  playing_ = true;
  savedCounter_ = main_->_STORAGE->current_level;
  // Plays the document as it stands, unsaved edits included.
  EditableTemplate()->SetData(doc_.level());
  main_->_STORAGE->current_level = index_;
  ShowCanvases(true);
  main_->RestartLevel();
  engine_.SetTimeScale(savedTimeScale_);
}

void LevelEditor::Stop() {
  const bool wasPlaying = playing_;
  // Cleared before Rebuild, which returns at once while playing_ is set.
  playing_ = false;
  engine_.SetTimeScale(0);
  ShowCanvases(false);
  if (wasPlaying && main_->_STORAGE) {
    // A level won in play moved the save's counter on: it goes back to where it was.
    main_->_STORAGE->current_level = savedCounter_;
    main_->_STORAGE->Save();
  }
  Rebuild();
}

}  // namespace zem::editor
