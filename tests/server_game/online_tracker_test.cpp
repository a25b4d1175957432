// The in-memory table of devices seen: many devices from many threads, each
// counted once, each handed to storage once per change.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "online_tracker.h"

using server::game::OnlineTracker;

TEST(OnlineTracker, ManyDevicesFromManyThreadsAreCountedAndHandedOutOnce) {
  OnlineTracker t(300);
  const int64_t t0 = 1'700'000'000'000;
  constexpr int kThreads = 4, kPerThread = 2500;
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k)
    threads.emplace_back([&, k] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string d = "dev-" + std::to_string(k) + "-" + std::to_string(i);
        t.seen(d, t0 + i % 1000);
        t.seen(d, t0 + 999);  // the same second: no second change
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(t.count(t0 + 10'000), std::size_t{kThreads * kPerThread});

  std::map<std::string, int64_t> changed;
  for (auto& [d, ms] : t.takeChanged()) EXPECT_TRUE(changed.emplace(d, ms).second) << d << " twice";
  ASSERT_EQ(changed.size(), std::size_t{kThreads * kPerThread});
  EXPECT_EQ(changed["dev-3-1234"], t0 + 234);
  EXPECT_TRUE(t.takeChanged().empty());

  t.seen("dev-0-7", t0 + 5'000);  // a later second: a change again
  auto again = t.takeChanged();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0], (std::pair<std::string, int64_t>{"dev-0-7", t0 + 5'000}));

  for (int i = 0; i < 1000; ++i) t.seen("dev-1-" + std::to_string(i), t0 + 10'000);
  // Five minutes on, only the devices seen since are left.
  EXPECT_EQ(t.count(t0 + 300'000), 1001u);
  EXPECT_EQ(t.count(t0 + 310'000), 0u);
}

TEST(OnlineTracker, LoadedTimesCountWithoutBeingHandedBack) {
  OnlineTracker t(300);
  const int64_t t0 = 1'700'000'000'000;
  std::vector<std::pair<std::string, int64_t>> seen;
  for (int i = 0; i < 500; ++i) seen.emplace_back("old-" + std::to_string(i), t0 - 1000 * (i % 250));
  t.load(seen);
  EXPECT_EQ(t.count(t0), 500u);
  EXPECT_TRUE(t.takeChanged().empty());
  EXPECT_EQ(t.count(t0 + 100'000), 400u);  // those seen 200 s or more before t0 have gone
}
