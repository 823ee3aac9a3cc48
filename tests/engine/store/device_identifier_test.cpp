// The device identifier: random, in UUID form, kept in the store of the data directory.
#include "engine/store/device_identifier.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "engine/core/engine.hpp"
#include "engine/device/device.hpp"
#include "engine/store/store.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

TEST(DeviceIdentifier, IsRandomAndKeptInTheStoreOfItsDataDirectory) {
  const auto dir = TempDir("device-id");
  auto run = [](const std::filesystem::path& data) {
    Engine engine;
    Log::SetStderr(false);
    Device::SetDataDirectory(data.string());
    const std::string first = Device::Identifier();
    EXPECT_EQ(Device::Identifier(), first);
    EXPECT_EQ(KeyValueStore::Default().GetString(Device::kDeviceIdentifierKey), first);
    return first;
  };
  const std::string a = run(dir / "a");
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << a;
  EXPECT_EQ(run(dir / "a"), a);  // a later run on the same device
  EXPECT_NE(run(dir / "b"), a);  // a fresh install
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zem::test
