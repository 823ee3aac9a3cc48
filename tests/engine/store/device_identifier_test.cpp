// The device identifier: random, in UUID form, kept in the store of the data directory.
#include "engine/store/device_identifier.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.hpp"
#include "engine/device/device.hpp"
#include "engine/store/store.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

// xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx in lower-case hex.
bool IsRandomUuid(const std::string& s) {
  const std::string form = "........-....-4...-v...-............";
  if (s.size() != form.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i], f = form[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (f == '-' ? c != '-' : f == '4' ? c != '4' : f == 'v' ? std::string("89ab").find(c) == std::string::npos : !hex)
      return false;
  }
  return true;
}

TEST(DeviceIdentifier, IsRandomAndKeptInTheStoreOfItsDataDirectory) {
  const auto dir = TempDir("device-id");
  auto run = [](const std::filesystem::path& data) {
    Engine engine;
    Engine::CurrentScope current(engine);
    Log::SetStderr(false);
    Device::SetDataDirectory(data.string());
    const std::string first = Device::Identifier();
    EXPECT_EQ(Device::Identifier(), first);
    EXPECT_EQ(KeyValueStore::Default().GetString(Device::kDeviceIdentifierKey), first);
    return first;
  };
  const std::string a = run(dir / "a");
  EXPECT_TRUE(IsRandomUuid(a)) << a;
  EXPECT_EQ(run(dir / "a"), a);  // a later run on the same device
  EXPECT_NE(run(dir / "b"), a);  // a fresh install
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zem::test
