/*
 * Each test builds its own bus, registers lambdas that record into local variables, and checks
 * what a dispatch called and returned. A dispatch hands its JSON params to the listeners under
 * that name and reports whether one of them returned true. Listeners leave by id or, if they were
 * given an owner, once that owner has expired.
 */
#include "engine/core/event_bus.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using engine::EventBus;
using nlohmann::json;

TEST(EventBus, DeliversParamsToListenersOfThatNameOnly) {
  EventBus bus;
  std::vector<int> got;
  // The -1 fallback makes a missing "n" visible: lost params would record -1 instead of 7.
  bus.addListener("continue", [&](const json& p) { got.push_back(p.value("n", -1)); });
  bus.addListener("other", [&](const json&) { got.push_back(99); });
  bus.dispatch("continue", json{{"n", 7}});
  EXPECT_EQ(got, std::vector<int>{7});
}

TEST(EventBus, HandledWhenAnyListenerReturnsTrue) {
  EventBus bus;
  bus.addListener("key", [](const json&) { return false; });
  EXPECT_FALSE(bus.dispatch("key"));
  bus.addListener("key", [](const json&) { return true; });
  EXPECT_TRUE(bus.dispatch("key"));
  EXPECT_FALSE(bus.dispatch("nobody"));
}

TEST(EventBus, RemovingAndAddingDuringDispatchIsSafe) {
  EventBus bus;
  std::vector<std::string> calls;
  // Declared ahead of the listeners because the first lambda captures both by reference and reads
  // them at dispatch, when both hold real ids.
  EventBus::ListenerId second = 0, first = 0;
  first = bus.addListener("e", [&](const json&) {
    calls.push_back("first");
    bus.removeListener(first);   // itself
    bus.removeListener(second);  // a later one: must not run now
    bus.addListener("e", [&](const json&) { calls.push_back("late"); });
  });
  second = bus.addListener("e", [&](const json&) { calls.push_back("second"); });
  bus.dispatch("e");
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  bus.dispatch("e");
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

TEST(EventBus, ListenerOfAnExpiredOwnerIsDropped) {
  EventBus bus;
  int calls = 0;
  auto owner = std::make_shared<int>(0);
  bus.addListener(
      "e", [&](const json&) { ++calls; }, owner);
  bus.dispatch("e");
  owner.reset();
  bus.dispatch("e");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(bus.listenerCount("e"), 0);
}
