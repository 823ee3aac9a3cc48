#pragma once
// Scene files and level templates (JSON; // and /* */ comments are allowed). Format:
//
// { "name": "Game",                          // the scene's name (default: the file name without extension)
//   "objects": [ OBJECT... ],                 // root objects of the scene
//   "templates": { "Level1": OBJECT, ... } }  // not built; instanced by code (Template*)
//
// OBJECT = { "name": "Bin", "active": true, "layer": 0, "survive": false,
//            "position": [x,y,z], "rotation": [ex,ey,ez] (Euler degrees), "scale": [x,y,z],
//            "components": [ { "type": "Zem_Box", "enabled": true, "_PART": "Bin/Burst:ParticleSystem" } ],
//            "children": [ OBJECT... ] }
// Every key is optional (name defaults to "Object"); an unknown key is an error. "enabled"
// is accepted by every component type. An object entry may instead name a template,
// { "template": "Level1", "name": ..., "active": ..., "position": ..., "rotation": ...,
//   "scale": ... }, which places an instance of it there (name and pose override the
// template's own).
//
// References are paths inside the same file: "Room/Bin" names an object (roots by name,
// then children by name, first match), "Room/Bin:ParticleSystem" a component of that type
// on it. Inside a template, paths start at the template's root object ("Level1/Bin", the
// root's own name first; "Bin" below the root works too) and may only refer into it.
// A template may also be a file of its own: "templates": { "Level1": "levels/level1.json" }
// holds a path relative to the scene file whose content is one OBJECT.
//
// Loading is all or nothing: the file is checked completely (templates included) before
// anything is built, and an error message reads
//   "<file>: <object path>: <Type>.<field>: <what was expected, what was found>"
// (with "template <name>: " before the path for objects of a template).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/action_list.hpp"
#include "engine/core/engine.hpp"
#include "engine/data/template_library.hpp"

namespace zem::data {

// Scene and template files are small; anything bigger (or a device such as /dev/zero) is
// refused before it is read.
constexpr std::uintmax_t kMaxSceneFileBytes = 16u << 20;

struct LoadResult {
  bool ok = false;
  std::string error;  // "file: object path: field: what was expected"
  std::vector<Object*> roots;
};

// Loads a scene file into the engine: clears the scene (keeping survive-scene-loads objects),
// builds every object, sets fields, resolves references, then runs the notifications.
// On any error nothing of the file is left in the scene and the result names the problem.
// The scene's name becomes engine.sceneName (the active scene's name).
[[nodiscard]] LoadResult LoadScene(Engine& engine, const std::string& path);
// Same from JSON text (file is the name used in messages; templates with file paths are
// resolved relative to baseDir).
[[nodiscard]] LoadResult LoadSceneText(Engine& engine, const std::string& text, const std::string& file,
                                       const std::string& baseDir = ".", bool clearScene = true);

// Reads a file holding one OBJECT (a template file such as a level), as the loader reads the
// template files a scene names: a regular file of at most 16 MiB, JSON with comments. False
// with "<file>: <what is wrong>" in error, out left as it was.
[[nodiscard]] bool ReadObjectFile(const std::string& path, nlohmann::json& out, std::string& error);
// Reads a scene file the same way without building it (its arrays and objects nested no
// deeper than the loader reads). False with "<file>: <what is wrong>" in error.
[[nodiscard]] bool ReadSceneFile(const std::string& path, nlohmann::json& out, std::string& error);
// Calls visit on every object entry of a scene document ("objects" and their "children", in
// file order, each before its children) until visit returns false. Entries that are not
// objects are passed over; template instances and template files are not entered.
void ForEachObjectEntry(nlohmann::json& scene, const std::function<bool(nlohmann::json& entry)>& visit);

// Builds an instance of a template at the top level of the scene (or under parent), at the
// template's own pose, and runs its creation and enable notifications inside the call.
// Returns nullptr and logs an error naming the template when its data is bad.
Object* Instantiate(Engine& engine, const Template& tpl, Object* parent = nullptr, std::string* error = nullptr);

}  // namespace zem::data
