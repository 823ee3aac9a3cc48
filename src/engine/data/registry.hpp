#pragma once
// Component types and their scene fields. Every component type registers itself and its
// fields once (by the names scene files use); the scene loader creates components by type
// name and sets fields from JSON. Registering a type again does nothing, so every
// Register*Types function may be called any number of times (each test fixture does).
//
//   void Zem_Box::Describe(data::TypeBuilder<Zem_Box>& t) {
//     t.Field("_PART", &Zem_Box::_PART, data::Required);
//   }
//   registry.Register<Zem_Box>();   // under ZEM_COMPONENT's name; calls Zem_Box::Describe when it exists
//
// Supported field types and their JSON forms:
//   bool                 true / false
//   int (any integer)    a whole number in the member's range
//   float, double        a number
//   std::string          a string
//   std::optional<std::string>  a string, or null (left empty: absent, not "")
//   Vec2, Vec3           [x, y], [x, y, z]
//   Color (Vec4)         [r, g, b, a], [r, g, b] (a = 1), "#rrggbb" or "#rrggbbaa"
//   Quat                 Euler degrees [x, y, z] (see EulerDegrees)
//   AnimationCurve       key points [[time, value], [time, value, inTangent, outTangent], ...]
//   enums                a name given to EnumField
//   Object*              an object path, or null
//   U* (U a component)   "path:Type" or "path" (the first U on that object), or null; the
//                        component found must be a U
//   const Template*      a template name of the same file, or null
//   std::vector<X>       a list of any of the above (enums aside)
//   ActionList           [{"target": "path:Type", "method": "OnNext", "arg": ...}, ...]; the arg of a
//                        method taking a component is a reference ("path:Type" or "path"),
//                        resolved when the file loads
// A Required field must be present; a required reference must not be null and a required
// list must not be empty nor hold nulls. Setters leave the member unchanged on bad data.
//
// A rule that spans fields or needs the object's other components is a validator:
//   t.Validate([](const Zem_Dirty& d) -> std::string {
//     return d._MAX_CNT >= 1 && !d.object().GetComponent<ChangedTexelCounter>()
//                ? "_MAX_CNT: ... needs a ChangedTexelCounter on the object" : "";
//   });
// The loader runs the validators once every field of the file is set (all objects and
// components exist, no notification has run), also on the unbuilt copies of templates, so a
// broken template refuses its file at load. A message that is not empty refuses the file as
// "<file>: <object path>: <Type>.<message>", so it starts with the field it is about.
// Validators only look; they change nothing.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/animation_curve.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"

namespace zem {
class Template;
class ActionList;
}  // namespace zem

namespace zem::data {

// AssetPath: a string naming a file; a relative one is taken relative to the folder of the
// scene or template file the entry is written in (not the working directory).
enum FieldFlags : unsigned { Optional = 0, Required = 1, AssetPath = 2 };

class Registry;

// What a field setter gets besides its JSON value.
class BindContext {
 public:
  virtual ~BindContext() = default;
  // An object by path inside the file being loaded ("Room/Bin"), or nullptr with an error.
  virtual Object* ResolveObject(const std::string& path, std::string& error) = 0;
  // A component by "path:Type" (or "path" = the first component of the field's type).
  virtual Component* ResolveComponent(const std::string& ref, std::string& error) = 0;
  // A template declared in the scene file (by name).
  virtual const Template* ResolveTemplate(const std::string& name, std::string& error) = 0;
};

// Sets one field of a component from JSON; returns false with a message on bad data.
// Setters run after every object of the file exists, so references resolve in any order,
// and before any notification of the object. They also run on the unbuilt copy of each
// template that the loader makes to check the template at load time, so a setter should
// change only its own component.
using FieldSetter = std::function<bool(Component&, const nlohmann::json&, BindContext&, std::string& error)>;
using MethodCall = std::function<void(Component&, const nlohmann::json& argument)>;

struct FieldInfo {
  std::string name;
  std::string expected;  // human-readable kind: "float", "object path", "list of Zem_Trash"
  unsigned flags = Optional;
  FieldSetter set;
};

struct TypeInfo {
  std::string name;
  std::function<Component&(Object&)> add;
  std::function<bool(const Component&)> is;  // dynamic type test
  std::map<std::string, FieldInfo> fields;
  std::map<std::string, MethodCall> methods;  // for action lists: "OnNext"
  // Argument kind of each method: "" (none), "bool", "int", "float", "string" or "component".
  std::map<std::string, std::string> methodArgs;
  // Methods that take one component (kind "component"): the call, the argument's type test
  // and its name for messages. Their entry in `methods` does nothing.
  struct ComponentMethod {
    std::function<void(Component&, Component*)> call;
    bool (*is)(const Component&) = nullptr;
    std::function<std::string(const Registry&)> typeName;
  };
  std::map<std::string, ComponentMethod> componentMethods;
  // Rules over the whole component, in the order they were added: "" when it is sound,
  // else "<field>: <what is wrong>".
  std::vector<std::function<std::string(const Component&)>> validators;
  // Work a component of this type can begin as soon as a scene file's templates are read:
  // the loader calls it on each template's check copy (fields set, never created) before the
  // copy goes, so that what a level will need (its dirt textures) can be made before the
  // level starts. Empty for most types.
  std::function<void(Engine&, const Component&)> readAhead;

  // The first complaint of the validators, or "" when there is none.
  std::string Validate(const Component& c) const {
    for (const auto& rule : validators)
      if (std::string why = rule(c); !why.empty()) return why;
    return {};
  }
};

class Registry;

namespace detail {
// The registered name of U, or "component" while it has none (defined in registry_impl.hpp).
template <class U>
std::string ComponentTypeName(const Registry& registry);
}  // namespace detail

template <class T>
class TypeBuilder {
 public:
  // info is null for a type registered already: the builder then ignores its calls.
  TypeBuilder(Registry& r, TypeInfo* info) : registry_(r), info_(info) {}

  template <class M>
  TypeBuilder& Field(const char* name, M T::*member, unsigned flags = Optional);
  // A field declared in a base class of T.
  template <class M, class B>
  requires(std::is_base_of_v<B, T> && !std::is_same_v<B, T>) TypeBuilder& Field(const char* name, M B::*member,
                                                                                unsigned flags = Optional) {
    return Field(name, static_cast<M T::*>(member), flags);
  }
  // A field of a struct member, flattened into the component's fields:
  //   t.Nested("color", &MeshRenderer::material, &Material::color);
  template <class S, class M>
  TypeBuilder& Nested(const char* name, S T::*outer, M S::*inner, unsigned flags = Optional);
  // Enum stored as a string in data.
  template <class E>
  TypeBuilder& EnumField(const char* name, E T::*member, std::vector<std::pair<std::string, E>> names,
                         unsigned flags = Optional);
  // A field written through a setter (for values whose setting has side effects):
  //   t.Property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::SetKinematic);
  // get (a getter, a data member or a callable on const T&) gives the value's type and the
  // value the JSON is read over; set (a setter, or a callable on T& and the value) is called
  // only when the data is good.
  template <class Get, class Set>
  TypeBuilder& Property(const char* name, Get get, Set set, unsigned flags = Optional);
  // Field with a hand-written setter (for checks beyond the type's own).
  TypeBuilder& Custom(const char* name, std::string expected, FieldSetter set, unsigned flags = Optional) {
    if (info_) info_->fields[name] = FieldInfo{name, std::move(expected), flags, std::move(set)};
    return *this;
  }
  // A method callable from action lists; no argument, or one bool/int/float/string argument.
  TypeBuilder& Method(const char* name, void (T::*fn)());
  TypeBuilder& Method(const char* name, void (T::*fn)(bool));
  TypeBuilder& Method(const char* name, void (T::*fn)(int));
  TypeBuilder& Method(const char* name, void (T::*fn)(float));
  TypeBuilder& Method(const char* name, void (T::*fn)(const std::string&));
  // A method taking one component of type U; the entry's "arg" names it like a reference
  // field. A target gone by the time of the call is passed as nullptr.
  template <class U>
  requires(std::is_base_of_v<Component, U>) TypeBuilder& Method(const char* name, void (T::*fn)(U*)) {
    if (!info_) return *this;
    info_->methods[name] = [](Component&, const nlohmann::json&) {};
    info_->methodArgs[name] = "component";
    TypeInfo::ComponentMethod m;
    m.call = [fn](Component& c, Component* arg) {
      if (T* t = dynamic_cast<T*>(&c)) (t->*fn)(dynamic_cast<U*>(arg));
    };
    m.is = [](const Component& c) { return dynamic_cast<const U*>(&c) != nullptr; };
    m.typeName = &detail::ComponentTypeName<U>;
    info_->componentMethods[name] = std::move(m);
    return *this;
  }

  // What the loader lets a component of this type begin once its template is read (TypeInfo::readAhead).
  TypeBuilder& ReadAhead(std::function<void(Engine&, const T&)> begin) {
    if (info_)
      info_->readAhead = [begin = std::move(begin)](Engine& engine, const Component& c) {
        if (const T* t = dynamic_cast<const T*>(&c)) begin(engine, *t);
      };
    return *this;
  }

  // A rule the loader checks once the file's fields are set (see the top of this file).
  TypeBuilder& Validate(std::function<std::string(const T&)> rule) {
    info_->validators.push_back([rule = std::move(rule)](const Component& c) -> std::string {
      const T* t = dynamic_cast<const T*>(&c);
      return t ? rule(*t) : std::string();
    });
    return *this;
  }

  Registry& registry() { return registry_; }

 private:
  template <class A, class Convert>
  TypeBuilder& BindMethod(const char* name, void (T::*fn)(A), const char* argKind, Convert convert);

  Registry& registry_;
  TypeInfo* info_;
};

class Registry {
 public:
  // The process-wide registry the loader uses.
  static Registry& Global();

  // Registers T under its ZEM_COMPONENT name, runs T::Describe when T has one, and returns
  // the builder for further fields. A type registered already is left as it is (a builder
  // that ignores its calls is returned); a different type of the same name is refused with
  // an error logged.
  template <class T>
  TypeBuilder<T> Register() {
    static_assert(
        requires { typename T::ComponentType; }, "declare the type's scene name with ZEM_COMPONENT(T)");
    static_assert(std::is_same_v<typename T::ComponentType, T>,
                  "T inherits its scene name; declare its own with ZEM_COMPONENT(T)");
    TypeInfo* info = Claim(T::kTypeName, typeid(T));
    TypeBuilder<T> b(*this, info);
    if (!info) return b;
    info->add = [](Object& o) -> Component& { return o.AddComponent<T>(); };
    info->is = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    if constexpr (requires { T::Describe(b); }) T::Describe(b);
    return b;
  }
  const TypeInfo* Find(const std::string& name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : &it->second;
  }
  // Registered name of a component type, or "" when not registered.
  template <class T>
  std::string NameOf() const {
    auto it = names_.find(&typeid(T));
    return it == names_.end() ? std::string() : it->second;
  }
  std::string NameOf(const Component& c) const;
  const std::map<std::string, TypeInfo>& types() const { return types_; }

 private:
  // The new entry for name, or nullptr when name is taken (by this type: nothing to do).
  TypeInfo* Claim(const std::string& name, const std::type_info& type);

  std::map<std::string, TypeInfo> types_;
  std::map<const std::type_info*, std::string> names_;
};

}  // namespace zem::data

#include "engine/data/registry_impl.hpp"
