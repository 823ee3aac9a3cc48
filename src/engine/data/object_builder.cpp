/*
 * Turns JSON object entries into engine objects in two passes. BuildObject creates the objects and
 * components recursively and records each in a Node; an entry with "template" goes through
 * BuildInline to BuildTemplate, which builds the instance in a Scope of its own. Once every object
 * exists, SetFields reads the component fields, and the Resolve functions look up references in
 * the Scope held by current_. The nodes point into the JSON, which therefore has to stay alive and
 * unchanged until SetFields is done. The first failure is kept in error and unwinds as nullptr or
 * false, leaving what was already created in place.
 */
#include "engine/data/object_builder.hpp"

#include <filesystem>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "engine/core/engine_build.hpp"
#include "engine/data/entry_keys.hpp"

namespace zem::data::detail {

using nlohmann::json;

namespace {

// Bounds the recursion of BuildObject, so that deeply nested data ends in an error message and not
// in an exhausted stack. Placing a template instance costs one extra level, since BuildInline adds
// one as well.
constexpr int kMaxDepth = 128;

// The keys of an OBJECT entry; "template" makes it a template instance instead.
constexpr std::string_view kObjectKeys[] = {"name",     "active", "layer",      "survive",  "position",
                                            "rotation", "scale",  "components", "children", "template"};
// The keys of an entry that places a template instance.
constexpr std::string_view kInstanceKeys[] = {"template", "name", "active", "survive", "position", "rotation", "scale"};
// The keys of a component entry that every type takes besides its own fields.
constexpr std::string_view kComponentKeys[] = {"type", "enabled"};

}  // namespace

// Scopes live in a deque, so the returned reference and the Scope pointers held by nodes stay
// valid as more are added. rootName and roots start empty; BuildTemplate fills them for an
// instance.
Scope& ObjectBuilder::NewScope(std::string file, std::string templateName, Scope* outer,
                               const SceneLibrary::TemplateSet* templates, std::string dir) {
  scopes_.push_back(Scope{std::move(file), std::move(templateName), {}, {}, outer, templates, std::move(dir)});
  return scopes_.back();
}

// A root built here is not entered in scope.roots. BuildTemplate does that for an instance;
// whoever builds the root objects of a file has to do it too, or Find cannot reach them.
Node* ObjectBuilder::BuildObject(const json& entry, const json* overrides, Node* parentNode, Object* parentObject,
                                 Scope& scope, int depth, const std::string& where) {
  if (depth > kMaxDepth) return Fail(where + ": objects nested too deeply");
  // Checked before the node is added, so object number 50000 is still built and the next one
  // fails.
  if (nodes_.size() >= kMaxObjectsPerLoad)
    return Fail(where + ": more than " + std::to_string(kMaxObjectsPerLoad) + " objects in one load");
  if (!entry.is_object()) return Fail(where + ": expected an object entry {\"name\": ...}, found " + Found(entry));
  // An instance entry gets no node of its own: the root of the template takes its place in the
  // tree.
  if (entry.contains("template")) return BuildInline(entry, parentNode, parentObject, scope, depth, where);

  std::string name = "Object";
  // The name is read before the node exists, so errors up to here are located by the caller's
  // where. Here and below, the entry is read first and overrides second, so a key present in both
  // ends with the override's value and a key missing from overrides changes nothing.
  if (!ReadKey(entry, "name", name, where) || (overrides && !ReadKey(*overrides, "name", name, where))) return nullptr;
  Node& node = NewNode(name, parentNode, scope);
  const std::string at = Where(node);
  if (auto key = UnknownKey(entry, kObjectKeys))
    return Fail(at + ": unknown key \"" + *key + "\" (an object takes " + KeyNames(kObjectKeys) + ")");
  bool active = true;
  if (!ReadKey(entry, "active", active, at) || (overrides && !ReadKey(*overrides, "active", active, at)))
    return nullptr;

  Object& obj = zem::detail::EngineBuild::CreateUnbuilt(engine_, name, parentObject, active);
  // Listed before any later step can fail, so that the loader can also discard a half-built tree.
  // Children are not listed, as they hang below a listed root or below the caller's parentObject.
  if (!parentObject) createdRoots.push_back(&obj);
  node.object = &obj;

  if (!ApplyPose(entry, obj, at) || (overrides && !ApplyPose(*overrides, obj, at))) return nullptr;
  // Starting from the object's present layer keeps it when the key is missing. Overrides are not
  // asked for a layer, because an instance entry may not hold that key.
  int layer = obj.layer();
  bool survive = false;
  if (!ReadKey(entry, "layer", layer, at) || !ReadKey(entry, "survive", survive, at) ||
      (overrides && !ReadKey(*overrides, "survive", survive, at)))
    return nullptr;
  obj.SetLayer(layer);
  obj.SetSurviveSceneLoads(survive);

  if (entry.contains("components")) {
    const json& list = entry["components"];
    if (!list.is_array()) return Fail(at + ": components: expected a list, found " + Found(list));
    for (std::size_t i = 0; i < list.size(); ++i)
      if (!AddComponent(list[i], node, at + ": component " + std::to_string(i))) return nullptr;
  }
  if (entry.contains("children")) {
    const json& list = entry["children"];
    if (!list.is_array()) return Fail(at + ": children: expected a list, found " + Found(list));
    // The children get no overrides: an instance entry changes just the root of its template.
    for (std::size_t i = 0; i < list.size(); ++i)
      if (!BuildObject(list[i], nullptr, &node, &obj, scope, depth + 1, at + ": child " + std::to_string(i)))
        return nullptr;
  }
  return &node;
}

Node* ObjectBuilder::BuildTemplate(const Template& tpl, const json* overrides, Node* parentNode, Object* parentObject,
                                   Scope* outer, const SceneLibrary::TemplateSet* templates, int depth,
                                   const std::string& where) {
  // expanding_ holds the templates being built right now, outermost first. A containing B
  // containing A fails at the second A, while two instances of A side by side are fine, because
  // the first has been popped by then.
  if (std::find(expanding_.begin(), expanding_.end(), &tpl) != expanding_.end())
    return Fail(where + ": template \"" + tpl.name() + "\" contains an instance of itself");
  if (int(expanding_.size()) >= kMaxTemplateNesting)
    return Fail(where + ": templates nested more than " + std::to_string(kMaxTemplateNesting) + " deep");
  Scope& scope = NewScope(tpl.file(), tpl.name(), outer, templates, tpl.dir());
  // Paths inside the template start at its root by the name it has there, whatever name
  // the instance is given.
  scope.rootName = "Object";
  if (tpl.data().is_object() && tpl.data().contains("name") && tpl.data()["name"].is_string())
    scope.rootName = tpl.data()["name"].get<std::string>();
  expanding_.push_back(&tpl);
  Node* root = BuildObject(tpl.data(), overrides, parentNode, parentObject, scope, depth,
                           tpl.file() + ": template " + tpl.name());
  // Reached on failure as well, since BuildObject reports bad data by returning nullptr, so the
  // stack stays balanced.
  expanding_.pop_back();
  if (root) scope.roots.push_back(root);
  return root;
}

// Works through the nodes in the order they were made and stops at the first error, leaving the
// fields set so far as they are.
bool ObjectBuilder::SetFields() {
  for (Node& node : nodes_) {
    // The Resolve functions called from a field's set search this scope, so it has to match the
    // node before any field is read.
    current_ = node.scope;
    for (auto& comp : node.components) {
      const std::string at = Where(node) + ": " + comp.type->name + ".";
      for (auto& [key, value] : comp.entry->items()) {
        // "type" and "enabled" were already handled by AddComponent and are not fields of the
        // type.
        if (IsOneOf(key, kComponentKeys)) continue;
        auto field = comp.type->fields.find(key);
        if (field == comp.type->fields.end()) {
          std::vector<std::string> known;
          for (auto& [name, info] : comp.type->fields) known.push_back(name);
          Fail(at + key + ": unknown field" +
               (known.empty() ? std::string(" (the type has no fields)") : " (known: " + Quoted(known) + ")"));
          return false;
        }
        std::string why;
        const json* given = &value;
        // Declared outside the block below because given may point to it until set has returned.
        json resolved;
        if ((field->second.flags & AssetPath) && value.is_string()) {
          std::filesystem::path p(value.get<std::string>());
          if (!p.empty() && p.is_relative()) {
            // In a file from folder "scenes/a", "../tex/b.png" becomes "scenes/tex/b.png". This
            // works on the text of the path and does not check that the file exists. Absolute and
            // empty paths are passed on as written.
            resolved = (std::filesystem::path(node.scope->dir) / p).lexically_normal().string();
            given = &resolved;
          }
        }
        if (!field->second.set(*comp.component, *given, *this, why)) {
          Fail(at + key + ": " + why);
          return false;
        }
      }
      // A required key that is present with a null value passes this check; whether null is
      // acceptable was decided by the field's set above.
      for (auto& [name, info] : comp.type->fields)
        if ((info.flags & Required) && !comp.entry->contains(name)) {
          Fail(at + name + ": missing required field (expected " + info.expected + ")");
          return false;
        }
    }
  }
  // A separate pass, so that Validate runs when the fields of all components are in place. Its
  // message is expected to start with the field name, since it is appended right after "Type.".
  for (Node& node : nodes_)
    for (auto& comp : node.components)
      if (std::string why = comp.type->Validate(*comp.component); !why.empty()) {
        Fail(Where(node) + ": " + comp.type->name + "." + why);
        return false;
      }
  current_ = nullptr;
  return true;
}

// Needs current_, so it may be called only while SetFields is at work on a component. When the
// path is not found inside a template, the outer scopes are searched merely to choose the clearer
// message; a match there is still an error.
Object* ObjectBuilder::ResolveObject(const std::string& path, std::string& err) {
  if (Node* n = Find(*current_, path)) return n->object;
  if (!current_->templateName.empty()) {
    for (Scope* s = current_->outer; s; s = s->outer)
      if (Find(*s, path)) {
        err = "\"" + path + "\" is outside template \"" + current_->templateName +
              "\" (a template may only refer to its own objects)";
        return nullptr;
      }
    err = "no object \"" + path + "\" in template \"" + current_->templateName + "\"";
  } else {
    err = "no object \"" + path + "\" in this file";
  }
  return nullptr;
}

Component* ObjectBuilder::ResolveComponent(const std::string& ref, std::string& err) {
  // "Body/Arm:Light" splits into the path "Body/Arm" and the type "Light". Without a colon the
  // object's first component is taken, whatever its type.
  auto colon = ref.rfind(':');
  std::string path = colon == std::string::npos ? ref : ref.substr(0, colon);
  Object* obj = ResolveObject(path, err);
  if (!obj) return nullptr;
  if (colon == std::string::npos) {
    if (!obj->components().empty()) return obj->components().front().get();
    err = "object \"" + path + "\" has no component";
    return nullptr;
  }
  std::string typeName = ref.substr(colon + 1);
  const TypeInfo* type = registry_.Find(typeName);
  if (!type) {
    err = "unknown component type \"" + typeName + "\" in \"" + ref + "\"";
    return nullptr;
  }
  for (auto& c : obj->components())
    if (type->is(*c)) return c.get();
  err = "object \"" + path + "\" has no " + typeName;
  return nullptr;
}

// Searches the template set of the current scope. BuildInline hands its scope's set on to the
// instance, so nested instances see the same names.
const Template* ObjectBuilder::ResolveTemplate(const std::string& name, std::string& err) {
  if (current_->templates) {
    auto it = current_->templates->find(name);
    if (it != current_->templates->end()) return it->second;
  }
  std::vector<std::string> known;
  if (current_->templates)
    for (auto& [n, t] : *current_->templates) known.push_back(n);
  err = "unknown template \"" + name + "\"" +
        (known.empty() ? std::string(" (the file has no templates)") : " (known: " + Quoted(known) + ")");
  return nullptr;
}

// Keeps the first message, as later ones may just follow from it. The nullptr result lets Node*
// functions write return Fail(...); bool functions call it and return false themselves.
Node* ObjectBuilder::Fail(std::string message) {
  if (error.empty()) error = std::move(message);
  return nullptr;
}

Node& ObjectBuilder::NewNode(std::string name, Node* parent, Scope& scope) {
  // A deque keeps its elements in place on push_back, which the parent, children and caller's Node
  // pointers depend on.
  nodes_.push_back(Node{});
  Node& n = nodes_.back();
  n.name = std::move(name);
  n.parent = parent;
  n.scope = &scope;
  if (parent) parent->children.push_back(&n);
  return n;
}

// "<file>: [template <name>: ]<path inside the scope>"
std::string ObjectBuilder::Where(const Node& node) {
  std::string path = node.name;
  // Stops at the scope's edge. For a node Bulb in template Lamp from lamps.json, placed below Room
  // in level.json, the result is "lamps.json: template Lamp (placed at level.json: Room):
  // Lamp/Bulb".
  for (const Node* p = node.parent; p && p->scope == node.scope; p = p->parent) path = p->name + "/" + path;
  const Node* top = &node;
  while (top->parent && top->parent->scope == node.scope) top = top->parent;
  // An instance placed inside another scope is named by its path there too.
  std::string placed;
  if (top->parent) placed = " (placed at " + Where(*top->parent) + ")";
  const Scope& s = *node.scope;
  return s.file + ": " + (s.templateName.empty() ? "" : "template " + s.templateName + placed + ": ") + path;
}

template <class V>
bool ObjectBuilder::ReadKey(const json& entry, const char* key, V& out, const std::string& at) {
  // A missing key counts as success and leaves out as it was, so callers put the default there
  // first. On bad data out is also unchanged.
  if (!entry.contains(key)) return true;
  std::string why;
  V value = out;
  bool ok;
  if constexpr (std::is_same_v<V, int>) {
    long long v = 0;
    // ReadInteger takes 3.0 as 3 but refuses 3.5 and values outside the 32-bit range, so the cast
    // below loses nothing.
    ok = ReadInteger(entry[key], INT32_MIN, INT32_MAX, v, why);
    value = int(v);
  } else {
    ok = Read(entry[key], value, why);
  }
  if (!ok) {
    Fail(at + ": " + key + ": " + why);
    return false;
  }
  out = value;
  return true;
}

bool ObjectBuilder::ApplyPose(const json& entry, Object& obj, const std::string& at) {
  // Starts from the object's present pose, so a second call with overrides changes just the keys
  // they hold: a template with position [1, 0, 0] and scale [2, 2, 2], placed with position [5, 0,
  // 0], ends at [5, 0, 0] with scale [2, 2, 2].
  Vec3 position = obj.transform().localPosition(), scale = obj.transform().localScale();
  Quat rotation = obj.transform().localRotation();
  if (!ReadKey(entry, "position", position, at) || !ReadKey(entry, "rotation", rotation, at) ||
      !ReadKey(entry, "scale", scale, at))
    return false;
  obj.transform().SetLocalPose(position, rotation);
  obj.transform().SetLocalScale(scale);
  return true;
}

bool ObjectBuilder::AddComponent(const json& entry, Node& node, const std::string& at) {
  if (!entry.is_object()) {
    Fail(at + ": expected {\"type\": \"Name\", ...}, found " + Found(entry));
    return false;
  }
  // The contains test has to come first: operator[] on a const json object must not be given a
  // missing key.
  if (!entry.contains("type") || !entry["type"].is_string()) {
    Fail(at + ": type: expected a component type name, found " +
         (entry.contains("type") ? Found(entry["type"]) : std::string("nothing")));
    return false;
  }
  const std::string typeName = entry["type"].get<std::string>();
  const TypeInfo* type = registry_.Find(typeName);
  if (!type) {
    Fail(Where(node) + ": " + typeName + ": unknown component type");
    return false;
  }
  bool enabled = true;
  if (!ReadKey(entry, "enabled", enabled, Where(node) + ": " + typeName)) return false;
  Component& c = type->add(*node.object);
  c.SetEnabled(enabled);
  // Stores the address of the entry, not a copy. The fields are left for SetFields, because they
  // may refer to objects that do not exist yet.
  node.components.push_back({&c, type, &entry});
  return true;
}

Node* ObjectBuilder::BuildInline(const json& entry, Node* parentNode, Object* parentObject, Scope& scope, int depth,
                                 const std::string& where) {
  // Keys such as "layer" or "components" are refused here, since an instance can change just the
  // name, flags and pose of the template's root.
  if (auto key = UnknownKey(entry, kInstanceKeys))
    return Fail(where + ": unknown key \"" + *key + "\" for a template instance (it takes " + KeyNames(kInstanceKeys) +
                ")");
  const json& name = entry["template"];
  if (!name.is_string()) return Fail(where + ": template: expected a template name, found " + Found(name));
  const Template* tpl = nullptr;
  if (scope.templates) {
    auto it = scope.templates->find(name.get<std::string>());
    if (it != scope.templates->end()) tpl = it->second;
  }
  if (!tpl) {
    std::vector<std::string> known;
    if (scope.templates)
      for (auto& [n, t] : *scope.templates) known.push_back(n);
    return Fail(where + ": template: unknown template \"" + name.get<std::string>() + "\"" +
                (known.empty() ? std::string() : " (known: " + Quoted(known) + ")"));
  }
  // The entry itself serves as the overrides, and the current scope becomes the outer one of the
  // instance.
  return BuildTemplate(*tpl, &entry, parentNode, parentObject, &scope, scope.templates, depth + 1, where);
}

// Walks names separated by "/" and returns nullptr when a step has no match. Children placed by a
// template instance are walked like others, under the name the instance was given.
Node* ObjectBuilder::Find(const Scope& scope, const std::string& path) {
  if (path.empty()) return nullptr;
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    auto slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  auto walk = [&](Node* from, std::size_t first) -> Node* {
    Node* cur = from;
    for (std::size_t i = first; i < parts.size() && cur; ++i) {
      Node* next = nullptr;
      // The first child with the name wins and the walk never goes back: with two children "Arm",
      // of which just the second has a "Hand", "Arm/Hand" is not found.
      for (Node* c : cur->children)
        if (c->name == parts[i]) {
          next = c;
          break;
        }
      cur = next;
    }
    return cur;
  };
  if (scope.templateName.empty()) {
    for (Node* r : scope.roots)
      if (r->name == parts[0]) return walk(r, 1);
    return nullptr;
  }
  if (scope.roots.empty()) return nullptr;
  // For template Lamp placed as "Lamp1", both "Lamp/Bulb" and "Bulb" find the bulb. A child that
  // shares the root's name needs the full form, "Lamp/Lamp", because the root is matched first.
  if (parts[0] == scope.rootName) return walk(scope.roots.front(), 1);
  return walk(scope.roots.front(), 0);  // a path may also start below the root
}

}  // namespace zem::data::detail
