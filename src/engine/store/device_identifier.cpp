/*
 * Hands out a random identifier that is generated once, saved in the default key-value store and
 * read back from there on later calls.
 */
#include "engine/store/device_identifier.hpp"

#include <cstdint>
#include <cstdio>
#include <random>

#include "engine/store/store.hpp"

namespace zem::Device {
namespace {

// A version 4 (random) UUID from the system's random source.
std::string RandomUuid() {
  std::random_device source;
  std::uint8_t b[16];
  for (int i = 0; i < 16; i += 4) {
    // Each draw supplies four bytes, lowest first.
    const std::uint32_t r = source();
    for (int k = 0; k < 4; ++k) b[i + k] = std::uint8_t(r >> (8 * k));
  }
  // Sets the version and variant bits a UUID reserves: 0xab becomes 0x4b here, and 0xff becomes
  // 0xbf below.
  b[6] = std::uint8_t((b[6] & 0x0f) | 0x40);
  b[8] = std::uint8_t((b[8] & 0x3f) | 0x80);
  // 36 characters and the terminating zero.
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

}  // namespace

std::string Identifier() {
  KeyValueStore& store = KeyValueStore::Default();
  std::string id = store.GetString(kDeviceIdentifierKey);
  if (!id.empty()) return id;
  id = RandomUuid();
  store.SetString(kDeviceIdentifierKey, id);
  return id;
}

}  // namespace zem::Device
