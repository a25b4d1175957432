// Drives the engine-demo binary through scripts, as testers and soak runs do.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures.h"

namespace {

struct Run {
  int exitCode;
  std::vector<nlohmann::json> dumps;
  std::string err;
};

Run runDemo(const TempDir& d, const std::string& script, const std::string& args = "") {
  d.write("script.txt", script);
  const auto out = d.path / "out.txt", err = d.path / "err.txt";
  const std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \"") + ENGINE_DEMO + "\" --headless " +
                          args + " --script \"" + (d.path / "script.txt").string() + "\" >\"" + out.string() +
                          "\" 2>\"" + err.string() + "\" </dev/null";
  const int rc = std::system(cmd.c_str());
  Run r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, {}, {}};
  std::ifstream o(out);
  for (std::string line; std::getline(o, line);) r.dumps.push_back(nlohmann::json::parse(line));
  std::stringstream e;
  e << std::ifstream(err).rdbuf();
  r.err = e.str();
  return r;
}

const nlohmann::json* object(const nlohmann::json& dump, const std::string& id) {
  for (const auto& o : dump["objects"])
    if (o["id"] == id) return &o;
  return nullptr;
}

}  // namespace

TEST(Automation, ScriptTapsPressesAndDumps) {
  TempDir d;
  auto r = runDemo(d,
                   "# comment and blank lines are skipped\n\n"
                   "dump\n"
                   "press tapButton\n"
                   "wait 100\n"
                   "dump\n"
                   "press nextButton\n"
                   "wait 500\n"
                   "dump\n"
                   "key back\n"
                   "wait 400\n"
                   "dump\n"
                   "screenshot " + (d.path / "s.png").string() + "\n",
                   "--screen 960x640 --seed 7");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 4u);
  const auto& first = r.dumps[0];
  EXPECT_EQ(first["scene"], "demoScene");
  EXPECT_EQ(first["state"]["taps"], 0);
  const auto* button = object(first, "tapButton");
  ASSERT_NE(button, nullptr);
  // 960x640 -> 480x320 content; the button is centred, 150 x 40.
  EXPECT_DOUBLE_EQ((*button)["x"].get<double>(), 240 - 75);
  EXPECT_DOUBLE_EQ((*button)["width"].get<double>(), 150);
  EXPECT_EQ(r.dumps[1]["state"]["taps"], 1);
  EXPECT_GT(r.dumps[1]["time"].get<double>(), first["time"].get<double>());
  EXPECT_EQ(r.dumps[2]["scene"], "secondScene");
  EXPECT_EQ(object(r.dumps[2], "tapButton"), nullptr);  // hidden scenes list nothing
  EXPECT_EQ(r.dumps[3]["scene"], "demoScene");          // back key returned
  EXPECT_TRUE(std::filesystem::exists(d.path / "s.png"));
}

TEST(Automation, TapAtCoordinatesReachesTheObjectThere) {
  TempDir d;
  // Default screen 1136x640 -> 568x320; "Tap me" is centred at (284, 160).
  auto r = runDemo(d, "tap 284 160\ntap 5 5\ntouch began 284 160\ntouch ended 284 160\ndump\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0]["state"]["taps"], 2);
}

TEST(Automation, BadCommandOrArgumentStopsNamingTheLine) {
  struct Case {
    std::string script;
    int line;
    std::string says;
  };
  const Case cases[] = {
      {"dump\njump 3\ndump\n", 2, "unknown command \"jump\""},
      {"wait soon\n", 1, "not a number"},
      {"frames 1\ntap 10\n", 2, "usage: tap X Y"},
      {"press noSuchButton\n", 1, "noSuchButton"},
      {"goto nowhereScene\n", 1, "nowhereScene"},
      {"touch pressed 1 2\n", 1, "pressed"},
      {"alert OK\n", 1, "alert"},
  };
  for (const auto& c : cases) {
    TempDir d;
    auto r = runDemo(d, c.script);
    EXPECT_NE(r.exitCode, 0) << c.script;
    EXPECT_NE(r.err.find("script.txt:" + std::to_string(c.line) + ":"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Commands before the bad line have run.
  TempDir d;
  auto r = runDemo(d, "dump\njump\n");
  EXPECT_EQ(r.dumps.size(), 1u);
}

TEST(Automation, BadLaunchOptionIsRefused) {
  TempDir d;
  auto r = runDemo(d, "dump\n", "--screen big");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("--screen"), std::string::npos) << r.err;
}
