#include "engine/data/scene_loader.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <unordered_set>

#include "engine/core/engine_build.hpp"
#include "engine/core/file_reader.hpp"
#include "engine/core/log.hpp"
#include "engine/data/entry_keys.hpp"
#include "engine/data/object_builder.hpp"
#include "engine/data/registry.hpp"

namespace zem::data {

using nlohmann::json;

namespace {

using detail::Node;
using detail::ObjectBuilder;
using detail::Scope;

// The keys of a scene file.
constexpr std::string_view kSceneKeys[] = {"name", "objects", "templates"};

// Destroys the matching roots at once (used for trees the loader made and discards, and for
// the old scene just before the new one is built).
void DestroyRootsNow(Engine& engine, const std::function<bool(Object*)>& destroy) {
  // Matches are collected first, so the root list is not being walked while objects are destroyed.
  std::vector<Object*> doomed;
  for (Object* r : engine.roots())
    if (destroy(r)) doomed.push_back(r);
  if (!doomed.empty()) engine.DestroyImmediate(doomed);  // one batch: O(n) for n objects
}

// Membership in a list of objects, in O(1) per question.
struct ObjectSet {
  explicit ObjectSet(const std::vector<Object*>& v) : set(v.begin(), v.end()) {}
  bool Has(const Object* o) const { return set.count(const_cast<Object*>(o)) != 0; }
  std::unordered_set<Object*> set;
};

// Objects nest at most 128 deep (two levels of JSON each) with fields of a few levels of
// their own: no scene comes near this.
constexpr int kMaxJsonNesting = 512;

std::string LineColumn(const std::string& text, std::size_t byte) {
  std::size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < end; ++i)
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  return "line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1);
}

// Parses JSON with comments; on failure error reads "<file>: line L, column C: <why>". A text
// nesting its arrays and objects deeper than kMaxJsonNesting is refused: the parser itself
// goes on without keeping what lies deeper, but copying, printing or walking such a document
// would recurse once per level.
bool ParseJson(const std::string& text, const std::string& file, json& out, std::string& error) {
  try {
    bool tooDeep = false;
    json doc = json::parse(
        text,
        [&](int depth, json::parse_event_t event, json&) {
          if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
              depth >= kMaxJsonNesting)
            tooDeep = true;
          return !tooDeep;
        },
        true, true);
    if (tooDeep) {
      error = file + ": arrays and objects nested deeper than " + std::to_string(kMaxJsonNesting) + " levels";
      return false;
    }
    out = std::move(doc);
    return true;
  } catch (const json::parse_error& e) {
    std::string why = e.what();
    if (auto at = why.find("parse error"); at != std::string::npos)
      if (auto colon = why.find(": ", at); colon != std::string::npos) why = why.substr(colon + 2);
    error = file + ": " + LineColumn(text, e.byte) + ": malformed JSON: " + why;
    return false;
  }
}

// Reads a regular file of at most kMaxSceneFileBytes; on failure why says what was wrong.
bool ReadFile(const std::string& path, std::string& text, std::string& why) {
  FileText file = zem::ReadFile(path, kMaxSceneFileBytes);
  if (!file.ok()) {
    why = file.failure == FileText::Failure::Missing ? "cannot read the file" : file.error;
    return false;
  }
  text = std::move(file.text);
  return true;
}

}  // namespace

namespace {

// A file of one JSON object, read as the loader reads scene files; expected says what the
// object is in the message when the file holds something else.
bool ReadJsonObject(const std::string& path, json& out, std::string& error, const std::string& expected) {
  std::string text, why;
  if (!ReadFile(path, text, why)) {
    error = path + ": " + why;
    return false;
  }
  json data;
  if (!ParseJson(text, path, data, error)) return false;
  if (!data.is_object()) {
    error = path + ": expected " + expected + ", found " + detail::Found(data);
    return false;
  }
  out = std::move(data);
  return true;
}

}  // namespace

bool ReadObjectFile(const std::string& path, json& out, std::string& error) {
  return ReadJsonObject(path, out, error, "one object entry {\"name\": ...}");
}

bool ReadSceneFile(const std::string& path, json& out, std::string& error) {
  return ReadJsonObject(path, out, error, "{\"objects\": [...], \"templates\": {...}}");
}

void ForEachObjectEntry(json& scene, const std::function<bool(json& entry)>& visit) {
  auto objects = scene.find("objects");
  if (!scene.is_object() || objects == scene.end() || !objects->is_array()) return;
  // Entries still to visit, the next on top: file order, each object before its children.
  std::vector<json*> pending;
  for (auto it = objects->rbegin(); it != objects->rend(); ++it) pending.push_back(&*it);
  while (!pending.empty()) {
    json& entry = *pending.back();
    pending.pop_back();
    if (!entry.is_object()) continue;
    if (!visit(entry)) return;
    if (auto children = entry.find("children"); children != entry.end() && children->is_array())
      for (auto it = children->rbegin(); it != children->rend(); ++it) pending.push_back(&*it);
  }
}

namespace {

// Reads the "templates" of a scene file (entries inline or files of their own, relative to
// baseDir) into templates and set. False with error set on bad data.
// Lets the components of a checked template begin what they can ahead of their level.
void ReadAhead(Engine& engine, const Node& node) {
  for (const Node::Comp& c : node.components)
    if (c.type && c.type->readAhead) c.type->readAhead(engine, *c.component);
  for (const Node* child : node.children) ReadAhead(engine, *child);
}

// Reads the "templates" of a scene file (entries inline or files of their own, relative to
// baseDir) into templates and set. False with error set on bad data.
bool ReadTemplates(const json& doc, const std::string& file, const std::string& baseDir,
                   std::vector<std::unique_ptr<Template>>& templates, SceneLibrary::TemplateSet& set,
                   std::string& error) {
  // The key is optional: without it the caller's list and set stay empty.
  if (!doc.contains("templates")) return true;
  const json& list = doc["templates"];
  if (!list.is_object()) {
    error = file + ": templates: expected {\"Name\": OBJECT or \"file.json\"}, found " + detail::Found(list);
    return false;
  }
  for (auto& [name, value] : list.items()) {
    if (value.is_string()) {
      std::filesystem::path p = std::filesystem::path(baseDir) / value.get<std::string>();
      std::string tplFile = p.lexically_normal().string(), tplText, why;
      if (!ReadFile(tplFile, tplText, why)) {
        // A missing file reads as: cannot read "levels/a.json". The other reasons keep their text
        // and gain a colon, as in: not a regular file: "levels/a.json".
        error = file + ": templates." + name + ": " +
                (why == "cannot read the file" ? std::string("cannot read") : why + ":") + " \"" + tplFile + "\"";
        return false;
      }
      json data;
      if (!ParseJson(tplText, tplFile, data, error)) return false;
      if (!data.is_object()) {
        error = tplFile + ": expected one object entry {\"name\": ...}, found " + detail::Found(data);
        return false;
      }
      // Paths inside a template file start from that file's own folder: "scenes/levels/a.json"
      // gives "scenes/levels". A bare file name has no parent path, so "." is used.
      std::string dir = std::filesystem::path(tplFile).parent_path().string();
      templates.push_back(std::make_unique<Template>(name, tplFile, std::move(data), dir.empty() ? "." : dir));
    } else if (value.is_object()) {
      templates.push_back(std::make_unique<Template>(name, file, value, baseDir));
    } else {
      error = file + ": templates." + name + ": expected an object entry or a file name, found " + detail::Found(value);
      return false;
    }
    // The plain pointer stays valid while templates grows, since only the unique_ptrs move and not
    // the Template objects.
    set[name] = templates.back().get();
  }
  return true;
}

// Logs the error before moving it into the result, since the string is no longer usable
// afterwards.
LoadResult Failed(std::string error) {
  Log::Error(error);
  LoadResult r;
  r.error = std::move(error);
  return r;
}

LoadResult Load(Engine& engine, const std::string& text, const std::string& file, const std::string& baseDir,
                bool clearScene) {
  json doc;
  std::string error;
  if (!ParseJson(text, file, doc, error)) return Failed(error);
  if (!doc.is_object())
    return Failed(file + ": expected {\"objects\": [...], \"templates\": {...}}, found " + detail::Found(doc));
  if (auto key = detail::UnknownKey(doc, kSceneKeys))
    return Failed(file + ": unknown key \"" + *key + "\" (a scene file takes " + detail::KeyNames(kSceneKeys) + ")");

  std::string sceneName = std::filesystem::path(file).stem().string();
  if (doc.contains("name")) {
    if (!doc["name"].is_string())
      return Failed(file + ": name: expected a string, found " + detail::Found(doc["name"]));
    sceneName = doc["name"].get<std::string>();
  }

  // Templates first: objects may place instances of them and fields refer to them.
  std::vector<std::unique_ptr<Template>> templates;
  auto set = std::make_unique<SceneLibrary::TemplateSet>();
  if (!ReadTemplates(doc, file, baseDir, templates, *set, error)) return Failed(error);

  ObjectBuilder b(engine, Registry::Global());
  Scope& fileScope = b.NewScope(file, "", nullptr, set.get(), baseDir);
  std::vector<Object*> roots;
  bool ok = true;
  if (doc.contains("objects")) {
    const json& list = doc["objects"];
    if (!list.is_array()) return Failed(file + ": objects: expected a list, found " + detail::Found(list));
    for (std::size_t i = 0; ok && i < list.size(); ++i) {
      Node* n = b.BuildObject(list[i], nullptr, nullptr, nullptr, fileScope, 0, file + ": object " + std::to_string(i));
      if (n) fileScope.roots.push_back(n), roots.push_back(n->object);
      ok = n != nullptr;
    }
  }
  // Each template is built once, unbuilt, to check it now rather than when a level starts.
  std::vector<Object*> checks;
  std::vector<const Node*> checkNodes;
  for (std::size_t i = 0; ok && i < templates.size(); ++i) {
    std::size_t before = b.createdRoots.size();
    const Node* n = b.BuildTemplate(*templates[i], nullptr, nullptr, nullptr, &fileScope, set.get(), 0,
                                    file + ": template " + templates[i]->name());
    ok = n != nullptr;
    if (n) checkNodes.push_back(n);
    checks.insert(checks.end(), b.createdRoots.begin() + std::ptrdiff_t(before), b.createdRoots.end());
  }
  ok = ok && b.SetFields();
  if (!ok) {
    const ObjectSet created(b.createdRoots);
    DestroyRootsNow(engine, [&](Object* r) { return created.Has(r); });
    return Failed(b.error);
  }
  for (const Node* n : checkNodes) ReadAhead(engine, *n);
  // Inline instances at the top level are both roots and part of createdRoots; checks are
  // only the template copies.
  const ObjectSet checked(checks), kept(roots);
  DestroyRootsNow(engine, [&](Object* r) { return checked.Has(r); });
  if (clearScene) DestroyRootsNow(engine, [&](Object* r) { return !kept.Has(r) && !r->surviveSceneLoads(); });

  engine.System<SceneLibrary>().Add(std::move(templates), std::move(set));
  if (clearScene) engine.sceneName = sceneName;

  for (Object* r : roots) zem::detail::EngineBuild::Build(engine, *r);
  LoadResult result;
  result.ok = true;
  result.roots = std::move(roots);
  return result;
}

// Relative template paths resolve from the scene file's folder, or from "." when path is a bare
// file name.
LoadResult LoadPath(Engine& engine, const std::string& path, bool clearScene) {
  std::string text, why;
  if (!ReadFile(path, text, why)) return Failed(path + ": " + why);
  std::string base = std::filesystem::path(path).parent_path().string();
  return LoadSceneText(engine, text, path, base.empty() ? "." : base, clearScene);
}

}  // namespace

LoadResult LoadSceneText(Engine& engine, const std::string& text, const std::string& file, const std::string& baseDir,
                         bool clearScene) {
  try {
    return Load(engine, text, file, baseDir, clearScene);
  } catch (const std::exception& e) {
    return Failed(file + ": " + e.what());
  } catch (...) {
    return Failed(file + ": unexpected failure while loading");
  }
}

LoadResult LoadScene(Engine& engine, const std::string& path) { return LoadPath(engine, path, true); }

Object* Instantiate(Engine& engine, const Template& tpl, Object* parent, std::string* error) {
  std::string message;
  Object* root = nullptr;
  try {
    auto* library = engine.GetSystem<SceneLibrary>();
    const SceneLibrary::TemplateSet* set = library ? library->SetOf(tpl) : nullptr;
    ObjectBuilder b(engine, Registry::Global());
    // Stays null when the parent is destroyed or the build fails, so both cases reach the failure
    // branch with their text in b.error.
    Node* node = nullptr;
    if (parent && !parent->IsAlive())
      b.error = tpl.file() + ": template " + tpl.name() + ": the parent object is destroyed";
    else
      node = b.BuildTemplate(tpl, nullptr, nullptr, nullptr, nullptr, set, 0, tpl.file() + ": template " + tpl.name());
    if (node && b.SetFields()) {
      root = node->object;
      // Attached before Build, so code that runs there sees the object in its place under the
      // parent.
      if (parent) root->SetParent(parent);
      zem::detail::EngineBuild::Build(engine, *root);
    } else {
      message = b.error;
      const ObjectSet created(b.createdRoots);
      DestroyRootsNow(engine, [&](Object* r) { return created.Has(r); });
    }
  } catch (const std::exception& e) {
    message = tpl.file() + ": template " + tpl.name() + ": " + e.what();
    root = nullptr;
  }
  // The caller's error string is written only on failure; on success it keeps its old content.
  if (!root) {
    Log::Error(message);
    if (error) *error = message;
  }
  return root;
}

}  // namespace zem::data
