/*
 * Turns data members, getter and setter pairs and member functions of a component type into
 * type-erased entries that can be run by name on a plain Component. Field and Nested both go
 * through Property, which picks a Codec for the value's type at compile time; at load the stored
 * setter copies the current value, lets the codec read JSON over the copy, checks it with Unset if
 * the field is required, and only then writes it back. EnumField builds its own entry without a
 * codec, and the Method overloads store calls instead of setters. All of them write into the one
 * TypeInfo the builder points to, keyed by name, so a later entry of the same kind and name
 * replaces the earlier one.
 */
#pragma once
// Field and method binding of TypeBuilder (included at the end of registry.hpp).
//
// The templates here only pick a reader for the member's type; the readers themselves are
// plain functions in registry.cpp, so a component's Describe does not pull the full JSON
// library into its translation unit.
#include <concepts>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zem::data::detail {

// Readers: check the JSON kind and range, write out and return true; or leave out unchanged
// and return false with "expected <kind>, found <what>" in error.
bool Read(const nlohmann::json& j, bool& out, std::string& error);
bool Read(const nlohmann::json& j, float& out, std::string& error);
bool Read(const nlohmann::json& j, double& out, std::string& error);
bool Read(const nlohmann::json& j, std::string& out, std::string& error);
bool Read(const nlohmann::json& j, std::optional<std::string>& out, std::string& error);  // null: reset
bool Read(const nlohmann::json& j, Vec2& out, std::string& error);
bool Read(const nlohmann::json& j, Vec3& out, std::string& error);
bool Read(const nlohmann::json& j, Vec4& out, std::string& error);  // a colour
bool Read(const nlohmann::json& j, Quat& out, std::string& error);  // Euler degrees
bool Read(const nlohmann::json& j, AnimationCurve& out, std::string& error);
// The integer codec passes the smallest and largest value of the member's type as lo and hi, so
// both ends count as allowed.
bool ReadInteger(const nlohmann::json& j, long long lo, long long hi, long long& out, std::string& error);
// On success index is a position in names; EnumField uses it directly to index its list of values,
// so it must be below names.size().
bool ReadEnum(const nlohmann::json& j, const std::vector<std::string>& names, std::size_t& index, std::string& error);
bool ReadObject(const nlohmann::json& j, Object*& out, BindContext& ctx, std::string& error);
bool ReadTemplate(const nlohmann::json& j, const Template*& out, BindContext& ctx, std::string& error);
// A component reference; is tests the member's component type, typeName names it in messages.
bool ReadComponent(const nlohmann::json& j, Component*& out, BindContext& ctx, bool (*is)(const Component&),
                   const std::string& typeName, std::string& error);
bool ReadActionList(const nlohmann::json& j, ActionList& out, BindContext& ctx, const Registry& registry,
                    std::string& error);
// A JSON list: its size, or false with an error when j is not a list.
bool ReadListSize(const nlohmann::json& j, std::size_t& size, std::string& error);
// Lets the templates reach an element while the JSON type is only forward declared. The index must
// be below the size ReadListSize gave for the same j.
const nlohmann::json& ListItem(const nlohmann::json& j, std::size_t index);
std::string ItemError(std::size_t index, const std::string& error);
std::string Quoted(const std::vector<std::string>& names);  // "a", "b" or "c"
std::string Found(const nlohmann::json& j);                 // for messages: string "abc", null, ...

// Method arguments, checked when the action list is loaded.
bool ArgBool(const nlohmann::json& arg);
int ArgInt(const nlohmann::json& arg);
float ArgFloat(const nlohmann::json& arg);
std::string ArgString(const nlohmann::json& arg);

// Method stores this function's address and not its result, so the name is looked up when a
// message needs it and a U registered after the method was bound is still named properly.
template <class U>
std::string ComponentTypeName(const Registry& registry) {
  std::string name = registry.NameOf<U>();
  return name.empty() ? std::string("component") : name;
}

// The reader is not a template and cannot name U, so the codec hands it this test as a plain
// function pointer. Types derived from U pass as well.
template <class U>
bool IsA(const Component& c) {
  return dynamic_cast<const U*>(&c) != nullptr;
}

// Fallback for types without a specialization. It has no Read or Expected; kSupported = false is
// what makes Property stop the build with a readable message.
template <class M>
struct Codec {
  static constexpr bool kSupported = false;
};

// Base for types whose reader needs neither the context nor the registry. A derived codec adds
// only Expected.
template <class M>
struct SimpleCodec {
  static constexpr bool kSupported = true;
  static bool Read(const nlohmann::json& j, M& out, BindContext&, const Registry&, std::string& e) {
    // The qualification is needed: a bare Read would find this member function and hide the free
    // overloads. The type of out picks the overload, and since it is a non-const reference, a
    // float cannot slip into the double reader.
    return detail::Read(j, out, e);
  }
};

template <>
struct Codec<bool> : SimpleCodec<bool> {
  static std::string Expected(const Registry&) { return "true or false"; }
};
template <>
struct Codec<float> : SimpleCodec<float> {
  static std::string Expected(const Registry&) { return "number"; }
};
template <>
struct Codec<double> : SimpleCodec<double> {
  static std::string Expected(const Registry&) { return "number"; }
};
template <>
struct Codec<std::string> : SimpleCodec<std::string> {
  static std::string Expected(const Registry&) { return "string"; }
};
template <>
struct Codec<Vec2> : SimpleCodec<Vec2> {
  static std::string Expected(const Registry&) { return "[x, y]"; }
};
template <>
struct Codec<Vec3> : SimpleCodec<Vec3> {
  static std::string Expected(const Registry&) { return "[x, y, z]"; }
};
template <>
struct Codec<Vec4> : SimpleCodec<Vec4> {
  static std::string Expected(const Registry&) { return "colour [r, g, b(, a)] or \"#rrggbb(aa)\""; }
};
template <>
struct Codec<Quat> : SimpleCodec<Quat> {
  static std::string Expected(const Registry&) { return "Euler degrees [x, y, z]"; }
};

// A string that may be left unset: null leaves it empty, which tells an absent value from "".
template <>
struct Codec<std::optional<std::string>> : SimpleCodec<std::optional<std::string>> {
  static std::string Expected(const Registry&) { return "string or null"; }
};

template <>
struct Codec<AnimationCurve> : SimpleCodec<AnimationCurve> {
  static std::string Expected(const Registry&) { return "curve keys [[time, value(, inTangent, outTangent)], ...]"; }
};

// Covers integers of any width and sign, character types included, which are therefore read as
// numbers. bool is left out because it has a codec of its own.
template <class M>
requires(std::is_integral_v<M> && !std::is_same_v<M, bool>) struct Codec<M> {
  static constexpr bool kSupported = true;
  static std::string Expected(const Registry&) { return std::is_signed_v<M> ? "integer" : "non-negative integer"; }
  static bool Read(const nlohmann::json& j, M& out, BindContext&, const Registry&, std::string& e) {
    constexpr long long kLo = static_cast<long long>(std::numeric_limits<M>::min());
    // The range is handed over as long long, which cannot hold the maximum of a 64-bit unsigned
    // type; a plain cast would give -1 and leave no valid value. Comparing as unsigned catches
    // this: for such a type 18446744073709551615 > 9223372036854775807, so kHi becomes
    // 9223372036854775807 and larger values are refused. For an 8-bit unsigned type kHi is simply
    // 255.
    constexpr long long kHi = static_cast<unsigned long long>(std::numeric_limits<M>::max()) >
                                      static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                                  ? std::numeric_limits<long long>::max()
                                  : static_cast<long long>(std::numeric_limits<M>::max());
    long long v = 0;
    if (!ReadInteger(j, kLo, kHi, v, e)) return false;
    // Loses nothing, because v was checked against the limits of M; out is not touched before this
    // point.
    out = static_cast<M>(v);
    return true;
  }
};

// The assertion depends on M, so it fires only when an enum really reaches a codec, through Field,
// Property or a list of enums. EnumField never asks for a codec and so avoids it.
template <class M>
requires std::is_enum_v<M>
struct Codec<M> {
  static constexpr bool kSupported = false;
  static_assert(!std::is_enum_v<M>, "register enum fields with EnumField(name, member, {{\"text\", value}, ...})");
};

template <>
struct Codec<Object*> {
  static constexpr bool kSupported = true;
  static std::string Expected(const Registry&) { return "object path"; }
  static bool Read(const nlohmann::json& j, Object*& out, BindContext& ctx, const Registry&, std::string& e) {
    return ReadObject(j, out, ctx, e);
  }
};

// Matches the pointer to const only, which is the type the reader writes.
template <>
struct Codec<const Template*> {
  static constexpr bool kSupported = true;
  static std::string Expected(const Registry&) { return "template name"; }
  static bool Read(const nlohmann::json& j, const Template*& out, BindContext& ctx, const Registry&, std::string& e) {
    return ReadTemplate(j, out, ctx, e);
  }
};

// Also matches pointers to const components, since derived_from ignores const on U; TypeName
// strips it before the lookup.
template <class U>
requires std::derived_from<U, Component>
struct Codec<U*> {
  static constexpr bool kSupported = true;
  static std::string TypeName(const Registry& r) {
    std::string n = r.template NameOf<std::remove_cv_t<U>>();
    return n.empty() ? std::string("component") : n;
  }
  // Property calls this while the field is being registered, so the stored text says "reference to
  // component" if U has no name yet. Read asks for the name again on each load and by then may
  // find it.
  static std::string Expected(const Registry& r) { return "reference to " + TypeName(r); }
  static bool Read(const nlohmann::json& j, U*& out, BindContext& ctx, const Registry& r, std::string& e) {
    // The reader can only fill a Component*, so the result goes through this local and is cast to
    // U* afterwards.
    Component* c = nullptr;
    if (!ReadComponent(j, c, ctx, &IsA<U>, TypeName(r), e)) return false;
    // A null reference counts as a successful read here; refusing it for a required field is left
    // to Unset.
    out = c ? dynamic_cast<U*>(c) : nullptr;
    return true;
  }
};

template <>
struct Codec<ActionList> {
  static constexpr bool kSupported = true;
  static std::string Expected(const Registry&) { return "action list"; }
  static bool Read(const nlohmann::json& j, ActionList& out, BindContext& ctx, const Registry& r, std::string& e) {
    return ReadActionList(j, out, ctx, r, e);
  }
};

// Lists nest, because a vector of a supported type is itself supported. With an unsupported E the
// constraint fails and the fallback codec reports it.
template <class E>
requires Codec<E>::kSupported struct Codec<std::vector<E>> {
  static constexpr bool kSupported = true;
  static std::string Expected(const Registry& r) { return "list of " + Codec<E>::Expected(r); }
  static bool Read(const nlohmann::json& j, std::vector<E>& out, BindContext& ctx, const Registry& r, std::string& e) {
    std::size_t n = 0;
    if (!ReadListSize(j, n, e)) return false;
    // Items are collected apart from out, so a bad third item leaves the old list whole instead of
    // half replaced. A good list replaces the old one and does not append to it, and [] gives an
    // empty list.
    std::vector<E> items;
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      E item{};
      if (!Codec<E>::Read(ListItem(j, i), item, ctx, r, e)) {
        // Each nesting level adds its own index around the inner message, so an error deep in a
        // list of lists can be traced to its item.
        e = ItemError(i, e);
        return false;
      }
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return true;
  }
};

// What a required field must not be after reading: a null reference, an empty list or a list
// holding a null reference. Returns the problem or "".
template <class M>
std::string Unset(const M& v) {
  // Judges by type: a pointer must not be null, a list must not be empty. Types that reach the
  // last branch pass, so a required optional string may still be null.
  if constexpr (std::is_pointer_v<M>) {
    return v == nullptr ? "required, found null" : "";
  } else if constexpr (requires {
                         typename M::value_type;
                         v.empty();
                       } &&
                       !std::is_same_v<M, std::string>) {
    // std::string also has value_type and empty(), which is why the condition excludes it; a
    // required string may be "".
    if (v.empty()) return "required, found an empty list";
    if constexpr (std::is_pointer_v<typename M::value_type>) {
      // Indexes count from 0: a list holding a valid reference and then null gives "required, item
      // 1 is null". Only the outer list is searched, not lists inside it.
      for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i] == nullptr) return "required, item " + std::to_string(i) + " is null";
    }
    return "";
  } else if constexpr (std::is_same_v<M, ActionList>) {
    return v.size() == 0 ? "required, found an empty action list" : "";
  } else {
    return "";
  }
}

}  // namespace zem::data::detail

namespace zem::data {

// Compile-time checks come first, so a wrong type is reported even for a builder that ignores its
// calls. M is the getter's result without reference and const, which lets a getter return either a
// value or a const reference. M must be copyable.
template <class T>
template <class Get, class Set>
TypeBuilder<T>& TypeBuilder<T>::Property(const char* name, Get get, Set set, unsigned flags) {
  using M = std::remove_cvref_t<std::invoke_result_t<const Get&, const T&>>;
  using C = detail::Codec<M>;
  static_assert(C::kSupported, "unsupported scene field type (see registry.hpp for the supported ones)");
  static_assert(std::is_invocable_v<const Set&, T&, M&&>, "the setter does not take the getter's type");
  if (!info_) return *this;
  // The stored setter outlives the builder, so it keeps the registry's address and not the
  // builder's this. The registry must stay at that address as long as its setters are used.
  const Registry* reg = &registry_;
  info_->fields[name] =
      FieldInfo{name, C::Expected(*reg), flags,
                [get, set, flags, reg](Component& c, const nlohmann::json& j, BindContext& ctx, std::string& error) {
                  T* t = dynamic_cast<T*>(&c);
                  if (!t) {
                    error = "component is not of the registered type";
                    return false;
                  }
                  // A copy, so a read that fails or a value refused below leaves the component as
                  // it was and set is not called.
                  M value = std::invoke(get, std::as_const(*t));
                  if (!C::Read(j, value, ctx, *reg, error)) return false;
                  // flags is a bit set, so Required still counts when combined with AssetPath (1 |
                  // 2 = 3). The setter needs a JSON value to run, so it judges only what the value
                  // holds, not whether the field is present.
                  if (flags & Required) {
                    error = detail::Unset(value);
                    if (!error.empty()) return false;
                  }
                  std::invoke(set, *t, std::move(value));
                  return true;
                }};
  return *this;
}

template <class T>
template <class M>
TypeBuilder<T>& TypeBuilder<T>::Field(const char* name, M T::*member, unsigned flags) {
  // The member pointer itself serves as the getter, as std::invoke can read a data member through
  // it.
  return Property(
      name, member, [member](T& t, M&& value) { t.*member = std::move(value); }, flags);
}

template <class T>
template <class S, class M>
TypeBuilder<T>& TypeBuilder<T>::Nested(const char* name, S T::*outer, M S::*inner, unsigned flags) {
  // Only the inner member is assigned, so the other members of the struct keep their values and
  // several Nested fields can share one outer struct.
  return Property(
      name, [outer, inner](const T& t) -> const M& { return (t.*outer).*inner; },
      [outer, inner](T& t, M&& value) { (t.*outer).*inner = std::move(value); }, flags);
}

template <class T>
template <class E>
TypeBuilder<T>& TypeBuilder<T>::EnumField(const char* name, E T::*member, std::vector<std::pair<std::string, E>> names,
                                          unsigned flags) {
  if (!info_) return *this;
  // texts and values run in parallel: position i in one belongs to position i in the other. With
  // {"a", A}, {"b", B}, the JSON "b" gives index 1 and so B. Two texts may stand for the same
  // value.
  std::vector<std::string> texts;
  std::vector<E> values;
  for (auto& [text, value] : names) {
    texts.push_back(text);
    values.push_back(value);
  }
  // Has to be built before texts is moved into the setter below.
  std::string expected = "one of " + detail::Quoted(texts);
  // flags are only recorded here; an enum has no null or empty state, so Unset is not needed after
  // the read.
  info_->fields[name] = FieldInfo{name, std::move(expected), flags,
                                  [member, texts = std::move(texts), values = std::move(values)](
                                      Component& c, const nlohmann::json& j, BindContext&, std::string& error) {
                                    T* t = dynamic_cast<T*>(&c);
                                    if (!t) {
                                      error = "component is not of the registered type";
                                      return false;
                                    }
                                    std::size_t index = 0;
                                    if (!detail::ReadEnum(j, texts, index, error)) return false;
                                    t->*member = values[index];
                                    return true;
                                  }};
  return *this;
}

template <class T>
TypeBuilder<T>& TypeBuilder<T>::Method(const char* name, void (T::*fn)()) {
  if (!info_) return *this;
  info_->methods[name] = [fn](Component& c, const nlohmann::json&) {
    // A component of another type is skipped silently, unlike in the field setters, because a
    // method call has no way to return an error.
    if (T* t = dynamic_cast<T*>(&c)) (t->*fn)();
  };
  info_->methodArgs[name] = "";
  return *this;
}

// Shared by the overloads with one plain argument. argKind and convert must agree: the kind
// describes the argument in methodArgs, while convert turns the JSON into it on every call.
template <class T>
template <class A, class Convert>
TypeBuilder<T>& TypeBuilder<T>::BindMethod(const char* name, void (T::*fn)(A), const char* argKind, Convert convert) {
  if (!info_) return *this;
  info_->methods[name] = [fn, convert](Component& c, const nlohmann::json& arg) {
    // For a const std::string& parameter, convert returns a temporary that lives until the call
    // ends, so a method that wants to keep the text must copy it.
    if (T* t = dynamic_cast<T*>(&c)) (t->*fn)(convert(arg));
  };
  info_->methodArgs[name] = argKind;
  return *this;
}

template <class T>
TypeBuilder<T>& TypeBuilder<T>::Method(const char* name, void (T::*fn)(bool)) {
  return BindMethod(name, fn, "bool", &detail::ArgBool);
}
template <class T>
TypeBuilder<T>& TypeBuilder<T>::Method(const char* name, void (T::*fn)(int)) {
  return BindMethod(name, fn, "int", &detail::ArgInt);
}
template <class T>
TypeBuilder<T>& TypeBuilder<T>::Method(const char* name, void (T::*fn)(float)) {
  return BindMethod(name, fn, "float", &detail::ArgFloat);
}
template <class T>
TypeBuilder<T>& TypeBuilder<T>::Method(const char* name, void (T::*fn)(const std::string&)) {
  return BindMethod(name, fn, "string", &detail::ArgString);
}

}  // namespace zem::data
