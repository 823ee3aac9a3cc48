#pragma once
// One table per enum serves both directions: the name a value is written as (logs, data files,
// what crosses to a plug-in) and the value a name is read back as. Write each enum's table once,
// a row per value with a comment where the name alone does not say what the value means:
//
//   constexpr zem::EnumName<Side> kSideNames[] = {
//       {Side::left, "left"},
//       {Side::right, "right"},
//   };
//   const char* n = zem::NameOf(kSideNames, side, "left");
//   std::optional<Side> s = zem::ValueOf(kSideNames, text);
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zem {

template <class E>
struct EnumName {
  E value;
  const char* name;
};

// The name of value in table, or otherwise for a value the table does not list.
template <class E>
constexpr const char* NameOf(std::span<const EnumName<E>> table, E value, const char* otherwise) {
  for (const EnumName<E>& row : table)
    if (row.value == value) return row.name;
  return otherwise;
}
template <class E, std::size_t N>
constexpr const char* NameOf(const EnumName<E> (&table)[N], E value, const char* otherwise) {
  return NameOf(std::span<const EnumName<E>>(table), value, otherwise);
}

// The value named name in table (names compare exactly), or nullopt.
template <class E>
constexpr std::optional<E> ValueOf(std::span<const EnumName<E>> table, std::string_view name) {
  for (const EnumName<E>& row : table)
    if (name == row.name) return row.value;
  return std::nullopt;
}
template <class E, std::size_t N>
constexpr std::optional<E> ValueOf(const EnumName<E> (&table)[N], std::string_view name) {
  return ValueOf(std::span<const EnumName<E>>(table), name);
}

// The table as name and value pairs, as a scene data field of the enum takes them.
template <class E, std::size_t N>
std::vector<std::pair<std::string, E>> NamePairs(const EnumName<E> (&table)[N]) {
  std::vector<std::pair<std::string, E>> out;
  out.reserve(N);
  for (const EnumName<E>& row : table) out.emplace_back(row.name, row.value);
  return out;
}

}  // namespace zem
