#pragma once
// Internal to the scene loader: builds scene objects and their components from OBJECT
// entries (format in scene_loader.hpp), unbuilt, then sets the components' fields once every
// object exists. The builder never notifies an object and never destroys one; the loader
// builds or discards what it made (createdRoots) as a whole.
#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/template_library.hpp"

namespace zem::data::detail {

struct Scope;

// One object entry as built.
struct Node {
  std::string name;
  Object* object = nullptr;
  Node* parent = nullptr;
  std::vector<Node*> children;
  Scope* scope = nullptr;
  struct Comp {
    Component* component;
    const TypeInfo* type;
    const nlohmann::json* entry;  // its fields, set by SetFields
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
  std::string dir = ".";  // the folder of the file the entries are written in
};

// What one load may cost at most: objects built (template instances included) and template
// instances nested inside each other.
constexpr std::size_t kMaxObjectsPerLoad = 50000;
constexpr int kMaxTemplateNesting = 16;

class ObjectBuilder : public BindContext {
 public:
  ObjectBuilder(Engine& engine, const Registry& registry) : engine_(engine), registry_(registry) {}

  std::string error;                  // the first error, "<file>: <path>: <what>"
  std::vector<Object*> createdRoots;  // every top-level object this builder made

  Scope& NewScope(std::string file, std::string templateName, Scope* outer, const SceneLibrary::TemplateSet* templates,
                  std::string dir);

  // Builds one OBJECT entry (unbuilt) below parentNode / parentObject. overrides, when given,
  // is the entry that placed a template here: its name, active flag and pose win. Returns
  // nullptr with error set on bad data.
  Node* BuildObject(const nlohmann::json& entry, const nlohmann::json* overrides, Node* parentNode,
                    Object* parentObject, Scope& scope, int depth, const std::string& where);

  // An instance of tpl, its paths resolving inside it; outer is where it is placed (for the
  // "outside the template" message), or nullptr for an instance made by code.
  Node* BuildTemplate(const Template& tpl, const nlohmann::json* overrides, Node* parentNode, Object* parentObject,
                      Scope* outer, const SceneLibrary::TemplateSet* templates, int depth, const std::string& where);

  // Sets the fields of every component made so far; references resolve now that every
  // object exists. False with error set on bad data.
  bool SetFields();

  // BindContext, resolving in the scope of the component whose fields are being set.
  Object* ResolveObject(const std::string& path, std::string& err) override;
  Component* ResolveComponent(const std::string& ref, std::string& err) override;
  const Template* ResolveTemplate(const std::string& name, std::string& err) override;

 private:
  Node* Fail(std::string message);
  Node& NewNode(std::string name, Node* parent, Scope& scope);
  static std::string Where(const Node& node);
  template <class V>
  bool ReadKey(const nlohmann::json& entry, const char* key, V& out, const std::string& at);
  bool ApplyPose(const nlohmann::json& entry, Object& obj, const std::string& at);
  bool AddComponent(const nlohmann::json& entry, Node& node, const std::string& at);
  Node* BuildInline(const nlohmann::json& entry, Node* parentNode, Object* parentObject, Scope& scope, int depth,
                    const std::string& where);
  static Node* Find(const Scope& scope, const std::string& path);

  Engine& engine_;
  const Registry& registry_;
  std::deque<Node> nodes_;
  std::deque<Scope> scopes_;
  std::vector<const Template*> expanding_;
  Scope* current_ = nullptr;
};

}  // namespace zem::data::detail
