#pragma once
// Every order of starting and ending n overlapping things in which each one starts before it
// ends: 6 orders for two, 90 for three. Each step is (which one, true = it starts).
#include <utility>
#include <vector>

namespace zem::test {

using StartEndOrder = std::vector<std::pair<int, bool>>;

inline std::vector<StartEndOrder> StartEndOrders(int n) {
  std::vector<StartEndOrder> orders;
  StartEndOrder now;
  std::vector<int> state(n, 0);  // 0 not started, 1 started, 2 ended
  auto walk = [&](auto&& self) -> void {
    if (int(now.size()) == 2 * n) {
      orders.push_back(now);
      return;
    }
    for (int i = 0; i < n; ++i) {
      if (state[i] == 2) continue;
      now.emplace_back(i, state[i] == 0);
      ++state[i];
      self(self);
      --state[i];
      now.pop_back();
    }
  };
  walk(walk);
  return orders;
}

}  // namespace zem::test
