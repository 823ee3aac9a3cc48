// A snapshot of every stored value, and a store made to hold exactly a snapshot again.
#include "engine/store/store_snapshot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/engine.hpp"
#include "engine/store/store.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

// The keys go in as b, a, c, d and are read by index, so the checks rely on the snapshot's order
// by key.
TEST(StoreSnapshot, HoldsEveryKindAndPutsTheSameValuesBack) {
  const auto dir = TempDir("snapshot");
  Engine engine;
  Engine::CurrentScope current(engine);
  KeyValueStore a((dir / "a.sqlite3").string());
  a.SetInt("b.level", -3);
  a.SetFloat("a.lifetime", 12.625f);
  a.SetFloat("c.nan", std::numeric_limits<float>::quiet_NaN());
  // The length is given because a plain literal would end at the NUL and store only "t".
  a.SetString("d.text", std::string("t\0ext", 5));
  const std::vector<StoredValue> snap = Snapshot(a);
  ASSERT_EQ(snap.size(), 4u);
  EXPECT_EQ(snap[0].key, "a.lifetime");  // by key
  EXPECT_EQ(snap[0].kind, StoredValue::Kind::Float);
  EXPECT_EQ(snap[1].i, -3);
  EXPECT_TRUE(std::isnan(snap[2].f));
  EXPECT_EQ(snap[3].s.size(), 5u);

  KeyValueStore b((dir / "b.sqlite3").string());
  b.SetInt("gone", 1);
  Restore(b, snap);
  EXPECT_FALSE(b.Has("gone"));
  // Both sides hold a NaN, and NaN == NaN is false, so this needs a StoredValue comparison other
  // than plain float equality.
  EXPECT_EQ(Snapshot(b), snap);
  b.SetInt("b.level", 4);
  EXPECT_NE(Snapshot(b), snap);
}

}  // namespace
}  // namespace zem::test
