#include "engine/data/scene_loader.hpp"

#include <algorithm>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "engine/core/engine_build.hpp"
#include "engine/core/log.hpp"
#include "engine/data/registry.hpp"

namespace zem {

using nlohmann::json;

// --- Template ------------------------------------------------------------------------------

Vec3 Template::position() const {
  Vec3 p(0, 0, 0);
  std::string ignored;
  if (data_.is_object() && data_.contains("position")) data::detail::Read(data_["position"], p, ignored);
  return p;
}

Quat Template::rotation() const {
  Quat q(1, 0, 0, 0);
  std::string ignored;
  if (data_.is_object() && data_.contains("rotation")) data::detail::Read(data_["rotation"], q, ignored);
  return q;
}

namespace data {

const Template* SceneLibrary::FindTemplate(const std::string& name) const {
  for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
    auto found = (*it)->find(name);
    if (found != (*it)->end()) return found->second;
  }
  return nullptr;
}

namespace {

constexpr int kMaxDepth = 128;

// Destroys the matching roots at once (used for trees the loader made and discards, and for
// the old scene just before the new one is built).
void DestroyRootsNow(Engine& engine, const std::function<bool(Object*)>& destroy) {
  std::vector<Object*> roots = engine.roots();
  for (Object* r : roots)
    if (destroy(r)) engine.DestroyImmediate(*r);
}

bool Contains(const std::vector<Object*>& v, const Object* o) { return std::find(v.begin(), v.end(), o) != v.end(); }

struct Scope;

struct Node {
  std::string name;
  Object* object = nullptr;
  Node* parent = nullptr;
  std::vector<Node*> children;
  Scope* scope = nullptr;
  struct Comp {
    Component* component;
    const TypeInfo* type;
    const json* entry;
  };
  std::vector<Comp> components;
};

// Where paths resolve: the file's root objects, or the root of one template instance.
struct Scope {
  std::string file;
  std::string templateName;  // empty for the file itself
  std::string rootName;      // a template root's name as written in the template
  std::vector<Node*> roots;
  Scope* outer = nullptr;
  const SceneLibrary::TemplateSet* templates = nullptr;
};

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

// Parses JSON with comments; on failure error reads "<file>: line L, column C: <why>".
bool ParseJson(const std::string& text, const std::string& file, json& out, std::string& error) {
  try {
    out = json::parse(text, nullptr, true, true);
    return true;
  } catch (const json::parse_error& e) {
    std::string why = e.what();
    if (auto at = why.find("parse error"); at != std::string::npos)
      if (auto colon = why.find(": ", at); colon != std::string::npos) why = why.substr(colon + 2);
    error = file + ": " + LineColumn(text, e.byte) + ": malformed JSON: " + why;
    return false;
  }
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  text = ss.str();
  return true;
}

std::string Keys(std::initializer_list<const char*> keys) {
  std::string s;
  for (const char* k : keys) s += (s.empty() ? "" : ", ") + std::string(k);
  return s;
}

class Builder : public BindContext {
 public:
  Builder(Engine& engine, const Registry& registry) : engine_(engine), registry_(registry) {}

  std::string error;
  std::vector<Object*> createdRoots;  // every top-level object this builder made

  Scope& NewScope(std::string file, std::string templateName, Scope* outer,
                  const SceneLibrary::TemplateSet* templates) {
    scopes_.push_back(Scope{std::move(file), std::move(templateName), {}, {}, outer, templates});
    return scopes_.back();
  }

  // Builds one OBJECT entry (unbuilt) below parentNode / parentObject. overrides, when given,
  // is the entry that placed a template here: its name, active flag and pose win.
  Node* BuildObject(const json& entry, const json* overrides, Node* parentNode, Object* parentObject, Scope& scope,
                    int depth, const std::string& where) {
    if (depth > kMaxDepth) return Fail(where + ": objects nested too deeply");
    if (!entry.is_object()) return Fail(where + ": expected an object entry {\"name\": ...}, found " + detail::Found(entry));
    if (entry.contains("template")) return BuildInline(entry, parentNode, parentObject, scope, depth, where);

    std::string name = "Object";
    if (!ReadKey(entry, "name", name, where) || (overrides && !ReadKey(*overrides, "name", name, where))) return nullptr;
    Node& node = NewNode(name, parentNode, scope);
    const std::string at = Where(node);
    for (auto& [key, value] : entry.items()) {
      static const std::unordered_set<std::string> kKeys = {"name",  "active",     "layer",   "survive", "position",
                                                            "rotation", "scale", "components", "children"};
      if (!kKeys.count(key))
        return Fail(at + ": unknown key \"" + key + "\" (an object takes " +
                    Keys({"name", "active", "layer", "survive", "position", "rotation", "scale", "components",
                          "children", "template"}) +
                    ")");
    }
    bool active = true;
    if (!ReadKey(entry, "active", active, at) || (overrides && !ReadKey(*overrides, "active", active, at)))
      return nullptr;

    Object& obj = zem::detail::EngineBuild::CreateUnbuilt(engine_, name, parentObject, active);
    if (!parentObject) createdRoots.push_back(&obj);
    node.object = &obj;

    if (!ApplyPose(entry, obj, at) || (overrides && !ApplyPose(*overrides, obj, at))) return nullptr;
    int layer = obj.layer();
    bool survive = false;
    if (!ReadKey(entry, "layer", layer, at) || !ReadKey(entry, "survive", survive, at) ||
        (overrides && !ReadKey(*overrides, "survive", survive, at)))
      return nullptr;
    obj.SetLayer(layer);
    obj.SetSurviveSceneLoads(survive);

    if (entry.contains("components")) {
      const json& list = entry["components"];
      if (!list.is_array()) return Fail(at + ": components: expected a list, found " + detail::Found(list));
      for (std::size_t i = 0; i < list.size(); ++i)
        if (!AddComponent(list[i], node, at + ": component " + std::to_string(i))) return nullptr;
    }
    if (entry.contains("children")) {
      const json& list = entry["children"];
      if (!list.is_array()) return Fail(at + ": children: expected a list, found " + detail::Found(list));
      for (std::size_t i = 0; i < list.size(); ++i)
        if (!BuildObject(list[i], nullptr, &node, &obj, scope, depth + 1, at + ": child " + std::to_string(i)))
          return nullptr;
    }
    return &node;
  }

  // An instance of tpl, its paths resolving inside it; outer is where it is placed (for the
  // "outside the template" message), or nullptr for an instance made by code.
  Node* BuildTemplate(const Template& tpl, const json* overrides, Node* parentNode, Object* parentObject,
                      Scope* outer, const SceneLibrary::TemplateSet* templates, int depth, const std::string& where) {
    if (std::find(expanding_.begin(), expanding_.end(), &tpl) != expanding_.end())
      return Fail(where + ": template \"" + tpl.name() + "\" contains an instance of itself");
    Scope& scope = NewScope(tpl.file(), tpl.name(), outer, templates);
    // Paths inside the template start at its root by the name it has there, whatever name
    // the instance is given.
    scope.rootName = "Object";
    if (tpl.data().is_object() && tpl.data().contains("name") && tpl.data()["name"].is_string())
      scope.rootName = tpl.data()["name"].get<std::string>();
    expanding_.push_back(&tpl);
    Node* root = BuildObject(tpl.data(), overrides, parentNode, parentObject, scope, depth,
                             tpl.file() + ": template " + tpl.name());
    expanding_.pop_back();
    if (root) scope.roots.push_back(root);
    return root;
  }

  // Sets the fields of every component made so far; references resolve now that every
  // object exists.
  bool SetFields() {
    for (Node& node : nodes_) {
      current_ = node.scope;
      for (auto& comp : node.components) {
        const std::string at = Where(node) + ": " + comp.type->name + ".";
        for (auto& [key, value] : comp.entry->items()) {
          if (key == "type" || key == "enabled") continue;
          auto field = comp.type->fields.find(key);
          if (field == comp.type->fields.end()) {
            std::vector<std::string> known;
            for (auto& [name, info] : comp.type->fields) known.push_back(name);
            Fail(at + key + ": unknown field" +
                 (known.empty() ? std::string(" (the type has no fields)") : " (known: " + detail::Quoted(known) + ")"));
            return false;
          }
          std::string why;
          if (!field->second.set(*comp.component, value, *this, why)) {
            Fail(at + key + ": " + why);
            return false;
          }
        }
        for (auto& [name, info] : comp.type->fields)
          if ((info.flags & Required) && !comp.entry->contains(name)) {
            Fail(at + name + ": missing required field (expected " + info.expected + ")");
            return false;
          }
      }
    }
    for (Node& node : nodes_)
      for (auto& comp : node.components)
        if (std::string why = comp.type->Validate(*comp.component); !why.empty()) {
          Fail(Where(node) + ": " + comp.type->name + "." + why);
          return false;
        }
    current_ = nullptr;
    return true;
  }

  // BindContext
  Object* ResolveObject(const std::string& path, std::string& err) override {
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

  Component* ResolveComponent(const std::string& ref, std::string& err) override {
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

  const Template* ResolveTemplate(const std::string& name, std::string& err) override {
    if (current_->templates) {
      auto it = current_->templates->find(name);
      if (it != current_->templates->end()) return it->second;
    }
    std::vector<std::string> known;
    if (current_->templates)
      for (auto& [n, t] : *current_->templates) known.push_back(n);
    err = "unknown template \"" + name + "\"" +
          (known.empty() ? std::string(" (the file has no templates)") : " (known: " + detail::Quoted(known) + ")");
    return nullptr;
  }

 private:
  Node* Fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return nullptr;
  }

  Node& NewNode(std::string name, Node* parent, Scope& scope) {
    nodes_.push_back(Node{});
    Node& n = nodes_.back();
    n.name = std::move(name);
    n.parent = parent;
    n.scope = &scope;
    if (parent) parent->children.push_back(&n);
    return n;
  }

  // "<file>: [template <name>: ]<path inside the scope>"
  static std::string Where(const Node& node) {
    std::string path = node.name;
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
  bool ReadKey(const json& entry, const char* key, V& out, const std::string& at) {
    if (!entry.contains(key)) return true;
    std::string why;
    V value = out;
    bool ok;
    if constexpr (std::is_same_v<V, int>) {
      long long v = 0;
      ok = detail::ReadInteger(entry[key], INT32_MIN, INT32_MAX, v, why);
      value = int(v);
    } else {
      ok = detail::Read(entry[key], value, why);
    }
    if (!ok) {
      Fail(at + ": " + key + ": " + why);
      return false;
    }
    out = value;
    return true;
  }

  bool ApplyPose(const json& entry, Object& obj, const std::string& at) {
    Vec3 position = obj.transform().localPosition(), scale = obj.transform().localScale();
    Quat rotation = obj.transform().localRotation();
    if (!ReadKey(entry, "position", position, at) || !ReadKey(entry, "rotation", rotation, at) ||
        !ReadKey(entry, "scale", scale, at))
      return false;
    obj.transform().SetLocalPose(position, rotation);
    obj.transform().SetLocalScale(scale);
    return true;
  }

  bool AddComponent(const json& entry, Node& node, const std::string& at) {
    if (!entry.is_object()) {
      Fail(at + ": expected {\"type\": \"Name\", ...}, found " + detail::Found(entry));
      return false;
    }
    if (!entry.contains("type") || !entry["type"].is_string()) {
      Fail(at + ": type: expected a component type name, found " +
           (entry.contains("type") ? detail::Found(entry["type"]) : std::string("nothing")));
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
    node.components.push_back({&c, type, &entry});
    return true;
  }

  Node* BuildInline(const json& entry, Node* parentNode, Object* parentObject, Scope& scope, int depth,
                    const std::string& where) {
    for (auto& [key, value] : entry.items())
      if (key != "template" && key != "name" && key != "active" && key != "survive" && key != "position" &&
          key != "rotation" && key != "scale")
        return Fail(where + ": unknown key \"" + key + "\" for a template instance (it takes " +
                    Keys({"template", "name", "active", "survive", "position", "rotation", "scale"}) + ")");
    const json& name = entry["template"];
    if (!name.is_string()) return Fail(where + ": template: expected a template name, found " + detail::Found(name));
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
                  (known.empty() ? std::string() : " (known: " + detail::Quoted(known) + ")"));
    }
    return BuildTemplate(*tpl, &entry, parentNode, parentObject, &scope, scope.templates, depth + 1, where);
  }

  static Node* Find(const Scope& scope, const std::string& path) {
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
    if (parts[0] == scope.rootName) return walk(scope.roots.front(), 1);
    return walk(scope.roots.front(), 0);  // a path may also start below the root
  }

  Engine& engine_;
  const Registry& registry_;
  std::deque<Node> nodes_;
  std::deque<Scope> scopes_;
  std::vector<const Template*> expanding_;
  Scope* current_ = nullptr;
};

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
  for (auto& [key, value] : doc.items())
    if (key != "objects" && key != "templates")
      return Failed(file + ": unknown key \"" + key + "\" (a scene file takes objects, templates)");

  // Templates first: objects may place instances of them and fields refer to them.
  std::vector<std::unique_ptr<Template>> templates;
  auto set = std::make_unique<SceneLibrary::TemplateSet>();
  if (doc.contains("templates")) {
    const json& list = doc["templates"];
    if (!list.is_object())
      return Failed(file + ": templates: expected {\"Name\": OBJECT or \"file.json\"}, found " + detail::Found(list));
    for (auto& [name, value] : list.items()) {
      if (value.is_string()) {
        std::filesystem::path p = std::filesystem::path(baseDir) / value.get<std::string>();
        std::string tplFile = p.lexically_normal().string(), tplText;
        if (!ReadFile(tplFile, tplText))
          return Failed(file + ": templates." + name + ": cannot read \"" + tplFile + "\"");
        json data;
        if (!ParseJson(tplText, tplFile, data, error)) return Failed(error);
        if (!data.is_object())
          return Failed(tplFile + ": expected one object entry {\"name\": ...}, found " + detail::Found(data));
        templates.push_back(std::make_unique<Template>(name, tplFile, std::move(data)));
      } else if (value.is_object()) {
        templates.push_back(std::make_unique<Template>(name, file, value));
      } else {
        return Failed(file + ": templates." + name + ": expected an object entry or a file name, found " +
                      detail::Found(value));
      }
      (*set)[name] = templates.back().get();
    }
  }

  Builder b(engine, Registry::Global());
  Scope& fileScope = b.NewScope(file, "", nullptr, set.get());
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
  for (std::size_t i = 0; ok && i < templates.size(); ++i) {
    std::size_t before = b.createdRoots.size();
    ok = b.BuildTemplate(*templates[i], nullptr, nullptr, nullptr, &fileScope, set.get(), 0,
                         file + ": template " + templates[i]->name()) != nullptr;
    checks.insert(checks.end(), b.createdRoots.begin() + std::ptrdiff_t(before), b.createdRoots.end());
  }
  ok = ok && b.SetFields();
  if (!ok) {
    DestroyRootsNow(engine, [&](Object* r) { return Contains(b.createdRoots, r); });
    return Failed(b.error);
  }
  // Inline instances at the top level are both roots and part of createdRoots; checks are
  // only the template copies.
  DestroyRootsNow(engine, [&](Object* r) { return Contains(checks, r); });
  if (clearScene)
    DestroyRootsNow(engine, [&](Object* r) { return !Contains(roots, r) && !r->surviveSceneLoads(); });

  auto& library = engine.System<SceneLibrary>();
  for (auto& t : templates) {
    library.setOf[t.get()] = set.get();
    library.templates.push_back(std::move(t));
  }
  library.sets.push_back(std::move(set));

  for (Object* r : roots) zem::detail::EngineBuild::Build(engine, *r);
  LoadResult result;
  result.ok = true;
  result.roots = std::move(roots);
  return result;
}

LoadResult LoadPath(Engine& engine, const std::string& path, bool clearScene) {
  std::string text;
  if (!ReadFile(path, text)) return Failed(path + ": cannot read the file");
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

LoadResult AddScene(Engine& engine, const std::string& path) { return LoadPath(engine, path, false); }

Object* Instantiate(Engine& engine, const Template& tpl, Object* parent, std::string* error) {
  std::string message;
  Object* root = nullptr;
  try {
    auto* library = engine.GetSystem<SceneLibrary>();
    const SceneLibrary::TemplateSet* set = nullptr;
    if (library)
      if (auto it = library->setOf.find(&tpl); it != library->setOf.end()) set = it->second;
    Builder b(engine, Registry::Global());
    Node* node = nullptr;
    if (parent && !parent->IsAlive())
      b.error = tpl.file() + ": template " + tpl.name() + ": the parent object is destroyed";
    else
      node = b.BuildTemplate(tpl, nullptr, nullptr, nullptr, nullptr, set, 0, tpl.file() + ": template " + tpl.name());
    if (node && b.SetFields()) {
      root = node->object;
      if (parent) root->SetParent(parent);
      zem::detail::EngineBuild::Build(engine, *root);
    } else {
      message = b.error;
      DestroyRootsNow(engine, [&](Object* r) { return Contains(b.createdRoots, r); });
    }
  } catch (const std::exception& e) {
    message = tpl.file() + ": template " + tpl.name() + ": " + e.what();
    root = nullptr;
  }
  if (!root) {
    Log::Error(message);
    if (error) *error = message;
  }
  return root;
}

}  // namespace data
}  // namespace zem
