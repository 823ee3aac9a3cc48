// The overlay's instance at its first use, in a process of its own: many threads asking for
// it at the same moment get one instance, made once.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "services/overlay/oskin.hpp"
#include "services/overlay/overlay_test.hpp"

namespace zem::test {
namespace {

using OskinFirstUse = OverlayTest;

TEST_F(OskinFirstUse, ManyThreadsAtOnceMakeOneInstance) {
  ASSERT_EQ(FakeCount("constructedCount"), 0) << "the instance was made before this test";
  constexpr int kThreads = 16;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (!go) std::this_thread::yield();
      try {
        VorbelSDK::Oskin::SetOverlayTopPadding(i);
      } catch (const std::exception&) {
        ++failed;
      }
    });
  while (ready < kThreads) std::this_thread::yield();
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(FakeCount("constructedCount"), 1);
  // Every thread's call went through the one instance.
  const std::string calls = Calls();
  std::set<std::string> seen;
  for (std::size_t start = 0; start <= calls.size();) {
    const std::size_t end = std::min(calls.find(';', start), calls.size());
    seen.insert(calls.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(seen.size(), std::size_t(kThreads));
  EXPECT_TRUE(seen.count("setOverlayTopPadding(activity,15)"));
}

}  // namespace
}  // namespace zem::test
