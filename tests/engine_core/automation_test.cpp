// Drives the engine-demo binary through scripts, as testers and soak runs do.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures.h"

namespace {

// Outcome of one run of the demo: its exit code, one parsed JSON value per line of standard
// output, and all of standard error as text.
struct Run {
  // -1 when the process did not exit normally, for example when a signal ended it, so a crash
  // never looks like success.
  int exitCode;
  std::vector<nlohmann::json> dumps;
  std::string err;
};

// Saves the script in the TempDir, runs the binary through the shell with both output streams sent
// to files, then reads them back. Every line on standard output must be JSON: anything else makes
// parse throw and fails the test.
Run runDemo(const TempDir& d, const std::string& script, const std::string& args = "") {
  d.write("script.txt", script);
  const auto out = d.path / "out.txt", err = d.path / "err.txt";
  // The dummy SDL drivers let this run without a display or sound device. Paths are quoted in case
  // they hold spaces, and input comes from /dev/null so the demo cannot wait on a terminal. args
  // goes in unquoted, so one string can carry several options.
  const std::string cmd = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \"") + ENGINE_DEMO +
                          "\" --headless " + args + " --script \"" + (d.path / "script.txt").string() + "\" >\"" +
                          out.string() + "\" 2>\"" + err.string() + "\" </dev/null";
  const int rc = std::system(cmd.c_str());
  Run r{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, {}, {}};
  std::ifstream o(out);
  for (std::string line; std::getline(o, line);) r.dumps.push_back(nlohmann::json::parse(line));
  std::stringstream e;
  // An empty error file inserts nothing and sets failbit on e, but e.str() still gives an empty
  // string.
  e << std::ifstream(err).rdbuf();
  r.err = e.str();
  return r;
}

// First object with this id, or nullptr. The pointer refers into dump, which must outlive it. The
// dump needs an "objects" key, because the const operator[] does not check for it.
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
                   "screenshot " +
                       (d.path / "s.png").string() + "\n",
                   "--screen 960x640 --seed 7");
  // ASSERT and not EXPECT: with a failed run the dumps indexed below might not exist.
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
  // One press counts as one tap, from 0 to 1.
  EXPECT_EQ(r.dumps[1]["state"]["taps"], 1);
  // "wait 100" stands between the two dumps, so the clock must have moved on.
  EXPECT_GT(r.dumps[1]["time"].get<double>(), first["time"].get<double>());
  // The 500 ms wait before this dump gives the scene change time to finish.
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
  // The first tap counts once, the one at (5, 5) misses the button, and the began and ended pair
  // makes one more tap: 1 + 0 + 1 = 2.
  EXPECT_EQ(r.dumps[0]["state"]["taps"], 2);
}

TEST(Automation, BadCommandOrArgumentStopsNamingTheLine) {
  // A script, the line (counted from 1) that must be blamed, and a part of the message. In the
  // two-line and three-line scripts the first command is valid, which shows that the reported
  // number follows the script and is not fixed at 1.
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
      {"dump\npush {\"alert\": \"x\"\n", 2, "push: not JSON"},
      {"push\n", 1, "usage: push JSON"},
      {"push {\"alert\": \"x\"}\n", 1, "push: this app has no push service"},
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

// In-process: the dump drains the platform call log and the sounds played,
// and `press` picks the topmost visible object with the id.
#include <sstream>

#include "engine/automation/driver.h"
#include "engine/backend/engine.h"
#include "engine/display/shapes.h"

namespace {
// Writes a minimal PCM WAV file, so the sound loader has something real to read. The fields must
// follow in exactly this order.
void writeWav(const std::filesystem::path& p) {
  // 0.1 s of 16-bit mono silence at 22050 Hz.
  const std::uint32_t n = 2205, bytes = n * 2;
  std::ofstream f(p, std::ios::binary);
  // Copies the number's bytes as they lie in memory. WAV wants the low byte first, so this holds
  // on little-endian machines.
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  // Size of all that follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
  // header, then the samples, 36 + 4410 = 4446 here.
  u32(36 + bytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  // Bytes per second: 22050 samples x 1 channel x 2 bytes.
  u32(44100);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(bytes);
  for (std::uint32_t i = 0; i < n; ++i) u16(0);
}
}  // namespace

TEST(Automation, DumpDrainsCallsAndSoundsAndPressPicksTheTopmost) {
  TempDir d;
  writeWav(d.path / "click.wav");
  engine::Engine e(engine::EngineConfig{});
  std::ostringstream out, err;
  engine::Driver driver(e, out, err);
  e.callLog().record("ads", "show", {{"type", "interstitial"}});
  // The file is read from the first path, but the dump lists the sound under the second name.
  e.audio().play(e.audio().load(d.path / "click.wav", "SFX/click.wav"));
  // The function's result appears in the dump under the key "saved".
  e.automation().addDumpSource("saved", [] { return nlohmann::json{{"totalWin", 3}}; });

  int bottom = 0, top = 0;
  auto* b = e.stage().sceneLayer().make<engine::RectShape>(50, 50);
  b->id = "same";
  b->setPosition(100, 100);
  // The comma counts the event first and then returns true. t has the same listener with its own
  // counter.
  b->addTouchListener([&](const engine::TouchEvent&) { return ++bottom, true; });
  auto* t = e.stage().sceneLayer().make<engine::RectShape>(20, 20);
  t->id = "same";
  t->setPosition(300, 200);
  t->addTouchListener([&](const engine::TouchEvent&) { return ++top, true; });

  auto first = driver.dump();
  EXPECT_EQ(first["calls"].size(), 1u);
  EXPECT_EQ(first["calls"][0]["service"], "ads");
  EXPECT_EQ(first["sounds"], nlohmann::json::array({"SFX/click.wav"}));
  EXPECT_EQ(first["saved"]["totalWin"], 3);
  ASSERT_EQ(first["objects"].size(), 2u);
  // t is centred at x = 300 and 20 wide, so its left edge is 300 - 10 = 290. It was added last, so
  // it lies in front and is listed first.
  EXPECT_EQ(first["objects"][0]["x"], 290);  // front first
  auto second = driver.dump();
  EXPECT_TRUE(second["calls"].empty());  // drained
  EXPECT_TRUE(second["sounds"].empty());

  driver.execute("press same");
  EXPECT_EQ(top, 2);  // began and ended
  EXPECT_EQ(bottom, 0);
  // With the front object hidden, the same id must now lead to the one behind it.
  t->setVisible(false);
  driver.execute("press same");
  EXPECT_EQ(bottom, 2);
  // An alpha of 0 also rules an object out. No candidate is left, so the press fails instead of
  // doing nothing.
  b->setAlpha(0);
  EXPECT_THROW(driver.execute("press same"), engine::CommandError);
}

#include "engine/automation/app.h"
#include "engine/display/assets.h"

// The setup callback throws because the resource directory has no such picture. runApp must turn
// that into a non-zero return value and a message on std::cerr, not let the exception out.
TEST(Automation, AMissingAssetAtStartUpNamesTheFileAndFails) {
  TempDir d;
  std::ostringstream captured;
  auto* old = std::cerr.rdbuf(captured.rdbuf());
  const char* argv[] = {"app", "--headless", "--resource-dir", d.path.c_str()};
  const int rc = engine::runApp(4, argv, [](engine::Engine& e) { e.assets().image("IMG/table1.png"); });
  // Must happen before captured is destroyed, or std::cerr would keep writing into a dead buffer.
  std::cerr.rdbuf(old);
  EXPECT_NE(rc, 0);
  EXPECT_NE(captured.str().find("IMG/table1.png"), std::string::npos) << captured.str();
}

#include "engine/backend/launch_options.h"

struct LaunchCase {
  const char* name;
  std::vector<const char*> args;
  bool help;
  const char* error;  // part of the UsageError's text; nullptr: parses
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LaunchCase. It prints the case's name instead of raw bytes.
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }

class LaunchOptionCases : public ::testing::TestWithParam<LaunchCase> {};

// Each case either parses, with error null and help as given, or throws a UsageError containing
// the given text. An option right after "--script" or "--data-dir" is never its value, while a
// lone "-" is accepted as one.
TEST_P(LaunchOptionCases, HelpWinsAndNoOptionIsTakenForAValue) {
  const LaunchCase& c = GetParam();
  std::vector<const char*> argv{"app"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  try {
    const engine::LaunchOptions o = engine::parseLaunchOptions(static_cast<int>(argv.size()), argv.data());
    // Reaching this line means parsing succeeded, so a case that expects an error fails here.
    EXPECT_EQ(c.error, nullptr) << "parsed";
    EXPECT_EQ(o.help, c.help);
  } catch (const engine::UsageError& e) {
    ASSERT_NE(c.error, nullptr) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
  }
}

// The lambda at the end uses each name as part of the test's name, so names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Automation, LaunchOptionCases,
    ::testing::Values(LaunchCase{"HelpAlone", {"--help"}, true, nullptr},
                      LaunchCase{"ShortHelp", {"-h"}, true, nullptr},
                      // --help is not the script's name, and later mistakes do not matter.
                      LaunchCase{
                          "HelpAfterAnOptionThatWantsAValue", {"--script", "--help", "--seed", "x"}, true, nullptr},
                      LaunchCase{"StandardInputScript", {"--headless", "--script", "-"}, false, nullptr},
                      LaunchCase{"OptionForADataDir", {"--data-dir", "--seed", "3"}, false, "--data-dir needs a value"},
                      LaunchCase{"OptionForAConfigFile", {"--config", "--headless"}, false, "--config needs a value"},
                      LaunchCase{"ValueMissingAtTheEnd", {"--headless", "--script"}, false, "--script needs a value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Automation, HelpPrintsTheEngineOptionsAndTheAppsOwnAndStartsNothing) {
  std::ostringstream captured;
  auto* old = std::cout.rdbuf(captured.rdbuf());
  // The usage line below shows only "app", so the directory part of argv[0] has to be dropped.
  const char* argv[] = {"/some/where/app", "--headless", "--help"};
  bool setUp = false;
  const int rc = engine::runApp(
      3, argv, [&setUp](engine::Engine&) { setUp = true; }, "App", "  --own X   the app's\n");
  std::cout.rdbuf(old);
  EXPECT_EQ(rc, 0);
  // Asking for help must return before the app's setup callback runs, even with other options
  // present.
  EXPECT_FALSE(setUp);
  const std::string out = captured.str();
  // rfind with position 0 can match only at the very start, so this means "begins with".
  EXPECT_EQ(out.rfind("usage: app [--headless]", 0), 0u) << out;
  for (const char* line : {"--script FILE|-", "--resource-dir DIR", "--help, -h", "--own X   the app's"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
}
