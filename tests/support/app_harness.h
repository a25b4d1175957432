#pragma once
// The app in process on a headless 1136 x 640 engine with a scratch
// directory, driven with the automation's commands. The fixtures of the
// screen and online tests build their apps on it; a target that uses it links
// the game libraries it names.
#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/automation/driver.h"
#include "engine/backend/engine.h"
#include "game/shell/app.h"
#include "temp_dir.h"

namespace test_support {

inline engine::EngineConfig headlessConfig() {
  engine::EngineConfig c;
  c.headless = true;
  c.screenWidth = 1136;
  c.screenHeight = 640;
  return c;
}

// The args of the platform calls with this service and call name, in order.
inline std::vector<nlohmann::json> callArgs(const nlohmann::json& calls, const std::string& service,
                                            const std::string& call) {
  std::vector<nlohmann::json> out;
  for (const auto& c : calls)
    if (c["service"] == service && c["call"] == call) out.push_back(c["args"]);
  return out;
}

// The topmost visible object with this id at or below `o` (children before
// their group, the last drawn first); `touchable`: only one with touch
// listeners.
inline engine::DisplayObject* findTopmost(engine::DisplayObject& o, const std::string& id, bool touchable) {
  if (!o.isVisible()) return nullptr;
  if (o.isGroup()) {
    auto& g = static_cast<engine::Group&>(o);
    for (int i = g.numChildren() - 1; i >= 0; --i)
      if (auto* hit = findTopmost(*g.child(i), id, touchable)) return hit;
  }
  return o.describe() == id && (!touchable || o.hasTouchListeners()) ? &o : nullptr;
}

// Members in the order they must be built (and torn down in reverse): the
// app is made by the fixture, after whatever it registers needs.
struct AppHarness {
  TempDir dir;
  engine::Engine engine{headlessConfig()};
  std::vector<std::string> logLines;
  std::unique_ptr<game::App> app;
  std::ostringstream out, err;
  engine::Driver driver{engine, out, err};

  // `prefix` names the scratch directory.
  explicit AppHarness(const std::string& prefix) : dir(prefix) {}

  // Documents in dir/data, the log kept in logLines, and the development
  // simulator (no connectivity probe, no alert).
  game::AppOptions appOptions() {
    game::AppOptions o;
    o.dataDir = dir.path / "data";
    o.simulator = true;
    o.log = [this](const std::string& l) { logLines.push_back(l); };
    return o;
  }

  // One automation command; fails the test on a bad one.
  void run(const std::string& line) {
    try {
      driver.execute(line);
    } catch (const std::exception& e) {
      ADD_FAILURE() << line << ": " << e.what();
    }
  }
  nlohmann::json dump() { return driver.dump(); }
  nlohmann::json state() { return dump()["state"]; }
  // The record as saved in the documents directory.
  nlohmann::json savedFile() { return nlohmann::json::parse(readText(dir.path / "data" / "savedData.json")); }

  // Taps the text field of the overlay shown, which takes the keyboard focus.
  void tapField() {
    const nlohmann::json f = dump()["overlayState"]["field"];
    run("tap " + std::to_string(f["x"].get<double>()) + " " + std::to_string(f["y"].get<double>()));
  }
};

}  // namespace test_support
