/*
 * Keeps the table of component types and turns JSON values into C++ values for their fields. Claim
 * fills two maps, name to TypeInfo and class to name, and NameOf reads the second one back. The
 * Read functions share one contract: on success they set out and return true, on bad data they
 * return false, leave out as it was and explain in error. References go through BindContext, so
 * their targets must exist by then. ReadActionList joins these parts, resolving a target, finding
 * its method in TypeInfo and binding the argument into a call.
 */
#include "engine/data/registry.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/action_list.hpp"
#include "engine/core/log.hpp"
#include "engine/data/core_types.hpp"
#include "engine/data/entry_keys.hpp"

namespace zem::data {

using nlohmann::json;

Registry& Registry::Global() {
  static Registry* registry = [] {
    auto* r = new Registry();  // never freed: components may look types up during static teardown
    RegisterCoreTypes(*r);
    return r;
  }();
  return *registry;
}

// Reserves a name for a class, first come first served. It returns nullptr when the name is taken:
// quietly if it is the name already recorded for this class, otherwise with a logged error. The
// caller has to handle nullptr.
TypeInfo* Registry::Claim(const std::string& name, const std::type_info& type) {
  auto [it, fresh] = types_.try_emplace(name);
  if (!fresh) {
    auto own = names_.find(&type);
    if (own == names_.end() || own->second != name)
      Log::Error("component type \"" + name + "\" is registered already for another class; the first one stays");
    return nullptr;
  }
  it->second.name = name;
  names_[&type] = name;
  return &it->second;
}

// typeid on the reference gives the object's most derived class, so an unregistered subclass does
// not pass for its base. Lookup by address is the quick way; the loop compares by value because
// one class can have several type_info objects across shared libraries. An empty result means the
// class is not registered.
std::string Registry::NameOf(const Component& c) const {
  const std::type_info& type = typeid(c);
  auto it = names_.find(&type);
  if (it != names_.end()) return it->second;
  for (auto& [info, name] : names_)
    if (*info == type) return name;
  return {};
}

namespace detail {

std::string Found(const json& j) {
  switch (j.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return j.get<bool>() ? "true" : "false";
    case json::value_t::string: {
      std::string s = j.dump();
      // dump adds quotes and escapes, and they count here. A string of 50 plain letters dumps to
      // 52 characters; the cut keeps the opening quote and 36 letters, then adds three dots and a
      // closing quote, 41 characters in all.
      if (s.size() > 40) s = s.substr(0, 37) + "...\"";
      return "string " + s;
    }
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return "number " + j.dump();
    case json::value_t::array:
      return "a list of " + std::to_string(j.size());
    case json::value_t::object:
      return "an object";
    default:
      return "an unreadable value";
  }
}

namespace {

bool Fail(std::string& error, const std::string& expected, const json& j) {
  error = "expected " + expected + ", found " + Found(j);
  return false;
}

// out needs room for hi floats. Slots past the end of the list are left alone, which lets callers
// preset defaults. A bad element can leave earlier ones already written, so callers pass a local
// array and copy it on success.
bool Numbers(const json& j, std::size_t lo, std::size_t hi, float* out, const char* expected, std::string& error) {
  if (!j.is_array() || j.size() < lo || j.size() > hi) return Fail(error, expected, j);
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return Fail(error, expected, j);
    double v = j[i].get<double>();
    if (!std::isfinite(v)) return Fail(error, expected, j);
    out[i] = float(v);
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool Read(const json& j, bool& out, std::string& error) {
  if (!j.is_boolean()) return Fail(error, "true or false", j);
  out = j.get<bool>();
  return true;
}

bool Read(const json& j, double& out, std::string& error) {
  if (!j.is_number()) return Fail(error, "number", j);
  out = j.get<double>();
  return true;
}

bool Read(const json& j, float& out, std::string& error) {
  if (!j.is_number()) return Fail(error, "number", j);
  double v = j.get<double>();
  // Checked on the double, before narrowing: 1e39 is a valid double but exceeds the float maximum
  // of about 3.4e38.
  if (std::abs(v) > double(std::numeric_limits<float>::max())) return Fail(error, "number in float range", j);
  out = float(v);
  return true;
}

bool Read(const json& j, std::string& out, std::string& error) {
  if (!j.is_string()) return Fail(error, "string", j);
  out = j.get<std::string>();
  return true;
}

bool Read(const json& j, std::optional<std::string>& out, std::string& error) {
  if (j.is_null()) {
    out.reset();
    return true;
  }
  if (!j.is_string()) return Fail(error, "a string or null", j);
  out = j.get<std::string>();
  return true;
}

bool Read(const json& j, Vec2& out, std::string& error) {
  float v[2];
  if (!Numbers(j, 2, 2, v, "[x, y]", error)) return false;
  out = Vec2(v[0], v[1]);
  return true;
}

bool Read(const json& j, Vec3& out, std::string& error) {
  float v[3];
  if (!Numbers(j, 3, 3, v, "[x, y, z]", error)) return false;
  out = Vec3(v[0], v[1], v[2]);
  return true;
}

bool Read(const json& j, Vec4& out, std::string& error) {
  const char* expected = "colour [r, g, b(, a)] or \"#rrggbb(aa)\"";
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return Fail(error, expected, j);
    float c[4] = {0, 0, 0, 1};
    // "#ff8000" has 7 characters, so i runs from 0 to 2 and reads the pairs ff, 80 and 00, giving
    // 1, 128/255 (about 0.502) and 0, with alpha left at 1. With 9 characters a fourth pair
    // replaces the alpha.
    for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
      int hi = HexDigit(s[1 + i * 2]), lo = HexDigit(s[2 + i * 2]);
      if (hi < 0 || lo < 0) return Fail(error, expected, j);
      c[i] = float(hi * 16 + lo) / 255.0f;
    }
    out = Vec4(c[0], c[1], c[2], c[3]);
    return true;
  }
  // A list of three numbers keeps alpha at 1. Unlike the hex form, the numbers are taken as
  // written, with no division by 255.
  float c[4] = {0, 0, 0, 1};
  if (!Numbers(j, 3, 4, c, expected, error)) return false;
  out = Vec4(c[0], c[1], c[2], c[3]);
  return true;
}

bool Read(const json& j, Quat& out, std::string& error) {
  float v[3];
  if (!Numbers(j, 3, 3, v, "Euler degrees [x, y, z]", error)) return false;
  out = EulerDegrees(Vec3(v[0], v[1], v[2]));
  return true;
}

bool Read(const json& j, AnimationCurve& out, std::string& error) {
  const char* expected = "curve keys [[time, value(, inTangent, outTangent)], ...]";
  if (!j.is_array()) return Fail(error, expected, j);
  std::vector<CurveKey> keys;
  keys.reserve(j.size());
  for (std::size_t i = 0; i < j.size(); ++i) {
    const json& k = j[i];
    if (!k.is_array() || (k.size() != 2 && k.size() != 4)) return Fail(error, expected, j);
    float v[4] = {0, 0, 0, 0};
    // k has 2 or 4 elements by now, so passing its own size as both limits leaves Numbers to check
    // the elements. A two-number key keeps both tangents at 0.
    if (!Numbers(k, k.size(), k.size(), v, expected, error)) return false;
    keys.push_back(CurveKey{v[0], v[1], v[2], v[3]});
  }
  out = AnimationCurve(std::move(keys));
  return true;
}

// Accepts whole numbers in integer or decimal form: 3 and 3.0 both give 3, while 3.5 is refused.
// Both limits are inclusive.
bool ReadInteger(const json& j, long long lo, long long hi, long long& out, std::string& error) {
  const std::string expected = lo < 0 ? "integer" : "non-negative integer";
  long double v = 0;
  // is_number_integer is also true for unsigned values, so those are excluded here and read as
  // unsigned long long below. Read as long long, a value above its maximum would turn negative.
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    v = static_cast<long double>(j.get<long long>());
  } else if (j.is_number_unsigned()) {
    v = static_cast<long double>(j.get<unsigned long long>());
  } else if (j.is_number_float()) {
    double d = j.get<double>();
    if (!std::isfinite(d) || std::floor(d) != d) return Fail(error, expected, j);
    v = d;
  } else {
    return Fail(error, expected, j);
  }
  // This has to come before the cast, since converting an out-of-range floating value to long long
  // is undefined. With limits 0 and 255, the value 256 reports "expected non-negative integer from
  // 0 to 255, found number 256".
  if (v < static_cast<long double>(lo) || v > static_cast<long double>(hi))
    return Fail(error, expected + " from " + std::to_string(lo) + " to " + std::to_string(hi), j);
  out = static_cast<long long>(v);
  return true;
}

std::string Quoted(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += i + 1 == names.size() ? " or " : ", ";
    s += "\"" + names[i] + "\"";
  }
  return s;
}

// index is a position in names, so the caller must keep its values in the same order. The match is
// exact, including case, and a value that is not a string gets the same list of choices as an
// unknown name.
bool ReadEnum(const json& j, const std::vector<std::string>& names, std::size_t& index, std::string& error) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == s) {
        index = i;
        return true;
      }
  }
  return Fail(error, "one of " + Quoted(names), j);
}

// null clears the reference, whereas a path that does not resolve is an error whose text comes
// from ctx.
bool ReadObject(const json& j, Object*& out, BindContext& ctx, std::string& error) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (!j.is_string()) return Fail(error, "object path", j);
  Object* o = ctx.ResolveObject(j.get<std::string>(), error);
  if (!o) return false;
  out = o;
  return true;
}

bool ReadTemplate(const json& j, const Template*& out, BindContext& ctx, std::string& error) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (!j.is_string()) return Fail(error, "template name", j);
  const Template* t = ctx.ResolveTemplate(j.get<std::string>(), error);
  if (!t) return false;
  out = t;
  return true;
}

// The is callback tests for the wanted type. A reference with a colon names one component, which
// must then pass the test; a bare path takes the first component on the object that passes, so
// component order decides when several do.
bool ReadComponent(const json& j, Component*& out, BindContext& ctx, bool (*is)(const Component&),
                   const std::string& typeName, std::string& error) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (!j.is_string()) return Fail(error, "reference to " + typeName + " (\"path\" or \"path:Type\")", j);
  const std::string ref = j.get<std::string>();
  if (ref.find(':') != std::string::npos) {
    Component* c = ctx.ResolveComponent(ref, error);
    if (!c) return false;
    if (!is(*c)) {
      error = "expected a reference to " + typeName + ", found \"" + ref + "\" which is not a " + typeName;
      return false;
    }
    out = c;
    return true;
  }
  Object* o = ctx.ResolveObject(ref, error);
  if (!o) return false;
  for (auto& c : o->components())
    if (is(*c)) {
      out = c.get();
      return true;
    }
  error = "expected a reference to " + typeName + ", found object \"" + ref + "\" which has no " + typeName;
  return false;
}

bool ReadListSize(const json& j, std::size_t& size, std::string& error) {
  if (!j.is_array()) return Fail(error, "list", j);
  size = j.size();
  return true;
}

// index must be below the size ReadListSize gave, because operator[] on a const array does no
// bounds check.
const json& ListItem(const json& j, std::size_t index) { return j[index]; }

std::string ItemError(std::size_t index, const std::string& error) {
  return "item " + std::to_string(index) + ": " + error;
}

// The keys of an action list entry.
constexpr std::string_view kActionEntryKeys[] = {"target", "method", "arg"};

// Entries are checked and bound while the data is read, so a misspelt method or a wrong argument
// fails here and not when the list runs.
bool ReadActionList(const json& j, ActionList& out, BindContext& ctx, const Registry& registry, std::string& error) {
  const char* expected = "action list [{\"target\": \"path:Type\", \"method\": \"Name\"}, ...]";
  if (!j.is_array()) return Fail(error, expected, j);
  ActionList read;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const json& e = j[i];
    auto fail = [&](const std::string& what) {
      error = ItemError(i, what);
      return false;
    };
    if (!e.is_object()) return fail("expected {\"target\": \"path:Type\", \"method\": \"Name\"}, found " + Found(e));
    if (auto key = UnknownKey(e, kActionEntryKeys))
      return fail("unknown key \"" + *key + "\" (expected " + KeyNames(kActionEntryKeys) + ")");
    if (!e.contains("target") || !e["target"].is_string())
      return fail("target: expected \"path:Type\", found " + (e.contains("target") ? Found(e["target"]) : "nothing"));
    if (!e.contains("method") || !e["method"].is_string())
      return fail("method: expected a method name, found " + (e.contains("method") ? Found(e["method"]) : "nothing"));
    const std::string target = e["target"].get<std::string>();
    const std::string method = e["method"].get<std::string>();

    // The method is looked up on the type the reference names, or else on the registered
    // types of the object's components, first match.
    Component* component = nullptr;
    const TypeInfo* type = nullptr;
    std::string why;
    if (auto colon = target.rfind(':'); colon != std::string::npos) {
      component = ctx.ResolveComponent(target, why);
      if (!component) return fail("target: " + why);
      type = registry.Find(target.substr(colon + 1));
    } else {
      Object* o = ctx.ResolveObject(target, why);
      if (!o) return fail("target: " + why);
      for (auto& c : o->components()) {
        const TypeInfo* t = registry.Find(registry.NameOf(*c));
        if (t && t->methods.count(method)) {
          component = c.get();
          type = t;
          break;
        }
      }
      if (!component) return fail("method: no component on \"" + target + "\" has a method \"" + method + "\"");
    }
    // A bare path has already matched a method, so this check is for the "path:Type" form, where
    // the type may be unregistered or lack the method. names then lists what the type does offer.
    if (!type || !type->methods.count(method)) {
      std::vector<std::string> names;
      if (type)
        for (auto& [name, call] : type->methods) names.push_back(name);
      return fail("method: " + (type ? type->name : std::string("the target")) + " has no method \"" + method + "\"" +
                  (names.empty() ? std::string() : " (it has " + Quoted(names) + ")"));
    }
    const std::string& kind = type->methodArgs.count(method) ? type->methodArgs.at(method) : std::string();
    // A missing arg becomes null, so leaving it out and writing null are alike for a method
    // without an argument.
    json arg = e.contains("arg") ? e["arg"] : json();
    // The component is resolved now, not at call time. null is refused first, although
    // ReadComponent itself would take it as a cleared reference.
    if (kind == "component" && type->componentMethods.count(method)) {
      const TypeInfo::ComponentMethod& m = type->componentMethods.at(method);
      const std::string argType = m.typeName(registry);
      if (!arg.is_string())
        return fail("arg: " + type->name + "." + method + " takes a reference to " + argType + ", found " +
                    (e.contains("arg") ? Found(arg) : "nothing"));
      Component* passed = nullptr;
      if (!ReadComponent(arg, passed, ctx, m.is, argType, why)) return fail("arg: " + why);
      read.Add(component, passed, m.call, method + " on " + target);
      continue;
    }
    // An int must be written without a decimal point, so 2.0 fails here although ReadInteger takes
    // it, while a float also accepts 2. A kind not listed is refused whatever the argument.
    bool argOk = kind.empty()     ? arg.is_null()
                 : kind == "bool" ? arg.is_boolean()
                 : kind == "int"
                     ? arg.is_number_integer() && arg.get<long long>() >= INT32_MIN && arg.get<long long>() <= INT32_MAX
                 : kind == "float"  ? arg.is_number()
                 : kind == "string" ? arg.is_string()
                                    : false;
    if (!argOk)
      return fail("arg: " + type->name + "." + method +
                  (kind.empty() ? " takes no argument"
                                : std::string(kind == "int" ? " takes an " : " takes a ") + kind + " argument") +
                  ", found " + (e.contains("arg") ? Found(arg) : "nothing"));
    MethodCall call = type->methods.at(method);
    // The closure holds its own copies of the call and the argument, so running it later does not
    // need the JSON document.
    read.Add(
        component, [call = std::move(call), arg = std::move(arg)](Component& c) { call(c, arg); },
        method + " on " + target);
  }
  // Reached only when every entry was good, so an error at item 3 leaves out with the entries it
  // had before.
  out.ReplaceEntries(std::move(read));
  return true;
}

// These four convert a JSON argument without throwing: a value of another type gives false, 0 or
// an empty string, where a bare get could throw.
bool ArgBool(const json& arg) { return arg.is_boolean() && arg.get<bool>(); }
int ArgInt(const json& arg) { return arg.is_number_integer() ? arg.get<int>() : 0; }
float ArgFloat(const json& arg) { return arg.is_number() ? arg.get<float>() : 0.0f; }
std::string ArgString(const json& arg) { return arg.is_string() ? arg.get<std::string>() : std::string(); }

}  // namespace detail
}  // namespace zem::data
