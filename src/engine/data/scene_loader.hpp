#pragma once
// Scene files and level templates (JSON). Format:
//
// { "objects": [ OBJECT... ],                 // root objects of the scene
//   "templates": { "Level1": OBJECT, ... } }  // not built; instanced by code (Template*)
//
// OBJECT = { "name": "Bin", "active": true, "layer": 0, "survive": false,
//            "position": [x,y,z], "rotation": [ex,ey,ez] (Euler degrees), "scale": [x,y,z],
//            "components": [ { "type": "Zem_Box", "_PART": "Bin/Burst:ParticleSystem" } ],
//            "children": [ OBJECT... ] }
//
// References are paths inside the same file: "Room/Bin" names an object (roots by name,
// then children by name), "Room/Bin:ParticleSystem" a component of that type on it. Inside
// a template, paths start at the template's root object and may only refer into it.
// A template may also be a file of its own: "templates": { "Level1": "levels/level1.json" }
// holds a path relative to the scene file whose content is one OBJECT.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"

namespace zem {

// A level template: object data that can be instanced any number of times.
class Template {
 public:
  Template(std::string name, std::string file, nlohmann::json data)
      : name_(std::move(name)), file_(std::move(file)), data_(std::move(data)) {}
  const std::string& name() const { return name_; }
  const std::string& file() const { return file_; }
  const nlohmann::json& data() const { return data_; }
  Vec3 position() const;  // the template root's own position
  Quat rotation() const;

 private:
  std::string name_, file_;
  nlohmann::json data_;
};

// A serialisable list of calls set in scene data: [{"target": "path:Type", "method": "OnNext"}]
// with an optional "arg". Raise calls them in order; entries whose target is gone are skipped.
class ActionList {
 public:
  struct Entry {
    Component* target = nullptr;
    std::function<void(Component&)> call;
  };
  void Add(Component* target, std::function<void(Component&)> call) { entries_.push_back({target, std::move(call)}); }
  void AddListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
  void Raise() const;
  std::size_t size() const { return entries_.size() + listeners_.size(); }
  void Clear() {
    entries_.clear();
    listeners_.clear();
  }

 private:
  std::vector<Entry> entries_;
  std::vector<std::function<void()>> listeners_;
};

namespace data {

struct LoadResult {
  bool ok = false;
  std::string error;  // "file: object path: field: what was expected"
  std::vector<Object*> roots;
};

// Owns the templates of loaded files for the engine's life.
class SceneLibrary : public EngineSystem {
 public:
  std::vector<std::unique_ptr<Template>> templates;
  std::vector<std::unique_ptr<nlohmann::json>> documents;
};

// Loads a scene file into the engine: clears the scene (keeping survive-scene-loads objects),
// builds every object, sets fields, resolves references, then runs the notifications.
// On any error nothing of the file is left in the scene and the result names the problem.
[[nodiscard]] LoadResult LoadScene(Engine& engine, const std::string& path);
// Same from JSON text (file is the name used in messages; templates with file paths are
// resolved relative to baseDir).
[[nodiscard]] LoadResult LoadSceneText(Engine& engine, const std::string& text, const std::string& file,
                                       const std::string& baseDir = ".", bool clearScene = true);
// Adds the objects of a file to the current scene without clearing it.
[[nodiscard]] LoadResult AddScene(Engine& engine, const std::string& path);

// Builds an instance of a template at the top level of the scene (or under parent), at the
// template's own pose, and runs its creation and enable notifications inside the call.
// Returns nullptr and logs an error naming the template when its data is bad.
Object* Instantiate(Engine& engine, const Template& tpl, Object* parent = nullptr, std::string* error = nullptr);

}  // namespace data
}  // namespace zem
