#pragma once
// Internal to the scene data code: the keys a JSON entry may hold. Each list is written once,
// as a constant array, and used both to check an entry and to name the keys in the message:
//   constexpr std::string_view kKeys[] = {"target", "method", "arg"};
//   if (auto key = UnknownKey(entry, kKeys)) ... "(expected " + KeyNames(kKeys) + ")"
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zem::data::detail {

inline bool IsOneOf(std::string_view key, std::span<const std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The first key of entry (a JSON object; keys in sorted order) that is not one of keys.
inline std::optional<std::string> UnknownKey(const nlohmann::json& entry, std::span<const std::string_view> keys) {
  for (auto& [key, value] : entry.items())
    if (!IsOneOf(key, keys)) return key;
  return std::nullopt;
}

// The keys for a message: "target, method, arg".
inline std::string KeyNames(std::span<const std::string_view> keys) {
  std::string s;
  for (std::string_view k : keys) {
    if (!s.empty()) s += ", ";
    s += k;
  }
  return s;
}

}  // namespace zem::data::detail
