/*
 * Checks that money and current_level survive a round trip through the default key-value store,
 * fall back to zero when nothing was saved, and that the static instance pointer is set and
 * cleared with the component's lifetime.
 */
#include "game/flow/zem_storage.hpp"

#include <gtest/gtest.h>

#include "engine/core/graphics.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/store/store.hpp"
#include "game/objects/stage_fixture.hpp"

namespace zem::test {
namespace {

class StorageTest : public StageTest {
 protected:
  Zem_Storage& MakeStorage() {
    Object& o = Unbuilt("Storage");
    auto& burst = o.AddComponent<ParticleSystem>();
    auto& s = o.AddComponent<Zem_Storage>();
    s.repair_part = &burst;
    Build(o);
    return s;
  }
};

TEST_F(StorageTest, NoSaveDataLoadsZeros) {
  Zem_Storage& s = MakeStorage();
  // Non-zero first, so the zeros below prove that Load overwrites the fields.
  s.money = 12;
  s.current_level = 4;
  s.Load();
  EXPECT_EQ(s.money, 0);
  EXPECT_EQ(s.current_level, 0);
}

TEST_F(StorageTest, SavedValuesSitUnderTheVersionedKeysAndLoadBack) {
  Zem_Storage& s = MakeStorage();
  s.money = 250;
  s.current_level = 3;
  s.Save();

  KeyValueStore& store = KeyValueStore::Default();
  // Reads the store directly: a renamed key would still round-trip through Save and Load, but here
  // it yields the -1 default.
  EXPECT_EQ(store.GetInt("Zem_cleaner_004__money", -1), 250);
  EXPECT_EQ(store.GetInt("Zem_cleaner_004__current_level", -1), 3);

  s.money = 0;
  s.current_level = 0;
  s.Load();
  EXPECT_EQ(s.money, 250);
  EXPECT_EQ(s.current_level, 3);
}

TEST_F(StorageTest, CodeNamesTheInstanceFromCreationUntilItIsDestroyed) {
  // Static state, so this also fails if an earlier test left it set.
  EXPECT_EQ(Zem_Storage::code, nullptr);
  Zem_Storage& s = MakeStorage();
  EXPECT_EQ(Zem_Storage::code, &s);
  s.object().Destroy();
  Step();
  EXPECT_EQ(Zem_Storage::code, nullptr);
}

}  // namespace
}  // namespace zem::test
