/*
 * Runs the platform hooks with lambdas in place of the probe, the alert, the quit and the event
 * sink, so the tests need no network or window. What a hook does shows up in counters, a list of
 * event names, its return value or the Globals it was given.
 */
#include "game/shell/app_hooks.h"

#include <gtest/gtest.h>

namespace game {
namespace {

struct NetCase {
  const char* name;
  bool simulator;
  bool pingAnswers;
  bool canConnect;
  int pings;
  int alerts;
};

void PrintTo(const NetCase& c, std::ostream* os) { *os << c.name; }

class NetworkCheck : public ::testing::TestWithParam<NetCase> {};

TEST_P(NetworkCheck, SetsCanConnectOrAlertsOnce) {
  const NetCase& c = GetParam();
  Globals g;
  g.canConnect = !c.canConnect;  // a stale value must be overwritten
  int pings = 0, alerts = 0;
  // The simulator case has a probe that would answer false, yet it expects canConnect true after 0
  // pings, so the flag must skip the probe. Offline expects one ping, then one alert.
  isNetworkAvailable(g, {c.simulator,
                         [&] {
                           ++pings;
                           return c.pingAnswers;
                         },
                         [&] { ++alerts; }});
  EXPECT_EQ(g.canConnect, c.canConnect);
  EXPECT_EQ(pings, c.pings);
  EXPECT_EQ(alerts, c.alerts);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkCheck,
                         ::testing::Values(NetCase{"Simulator", true, false, true, 0, 0},
                                           NetCase{"ProbeAnswers", false, true, true, 1, 0},
                                           NetCase{"Offline", false, false, false, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkCheck, OnlyQuitToSetEndsTheApp) {
  int quits = 0;
  // Button numbers start at 1, so 2 is the second button of the alert.
  onNoNetworkAlertButton(1, [&] { ++quits; });
  EXPECT_EQ(quits, 0);
  onNoNetworkAlertButton(2, [&] { ++quits; });
  EXPECT_EQ(quits, 1);
}

TEST(BackKey, FiresOnReleaseOnly) {
  struct Case {
    const char* key;
    const char* phase;
    bool hasBackKey;
    bool handled;
  };
  const Case cases[] = {{"back", "up", true, true},
                        {"back", "down", true, false},  // holding the key does nothing
                        {"back", "up", false, false},   // no back key on this platform
                        {"a", "up", true, false}};
  for (const auto& c : cases) {
    std::vector<std::string> events;
    // The event name arrives as a view, so it is copied into a string that outlives the call.
    const bool handled = handleKey(c.key, c.phase, c.hasBackKey, [&](std::string_view e) { events.emplace_back(e); });
    EXPECT_EQ(handled, c.handled) << c.key << " " << c.phase;
    EXPECT_EQ(events, c.handled ? std::vector<std::string>{"backToPrevScene"} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace game
