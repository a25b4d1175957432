// Start-up of the real game binary, driven headless through the automation
// driver: what the dump shows, what stops start-up, and what never does.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures.h"

namespace {

using nlohmann::json;

// Index of the first call of service/call in the dump, or -1.
int indexOf(const json& dump, const std::string& service, const std::string& call) {
  // Scans from the front, so for a call made more than once, such as the ads load, the earliest
  // one gives the position.
  for (std::size_t i = 0; i < dump["calls"].size(); ++i)
    if (dump["calls"][i]["service"] == service && dump["calls"][i]["call"] == call) return static_cast<int>(i);
  return -1;
}

// Writes the settings into the scratch directory and builds the arguments that point the game at
// them. The record lives in `data` below the same directory, which is where tests plant or read
// savedData.json. The quotes keep a path with spaces in one piece, and `d` must outlive the run
// because the arguments name files inside it.
std::string configArgs(const TempDir& d, const json& settings) {
  const fs::path cfg = d.write("config.json", settings.dump());
  return "--data-dir \"" + (d.path / "data").string() + "\" --config \"" + cfg.string() + "\"";
}

// One run gives two dumps: the first carries everything start-up did, the second, taken after a
// wait, shows that nothing further was called and that the record stayed the same.
TEST(StartupRun, DumpShowsTheSavedRecordAndStartUpsPlatformCallsInOrder) {
  TempDir d;
  ProbeServer probe(ProbeServer::Mode::Answer);
  json settings = testSettings(probe.url());
  settings["analyticsKey"] = "TESTKEY0123456789XYZ";
  const PoolRun r = runPool(d, "dump\nwait 100\ndump\n", configArgs(d, settings));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 2u);
  const json& first = r.dumps[0];
  EXPECT_EQ(first["scene"], "menuScene");
  EXPECT_TRUE(first["alert"].is_null()) << "the probe answered, so no alert";
  // Read after the run has ended, so it counts every probe that was accepted, and a repeated one
  // would fail here.
  EXPECT_EQ(probe.requests(), 1);
  EXPECT_EQ(first["startup"]["canConnect"], true);

  // The record on disk is the record in the dump: a first launch saves it at once.
  const json onDisk = json::parse(readText(d.path / "data" / "savedData.json"));
  EXPECT_EQ(first["savedData"], onDisk);
  EXPECT_EQ(first["savedData"]["isSoundOn"], true);
  EXPECT_EQ(first["savedData"]["defaultMsgs"].size(), 11u);
  EXPECT_EQ(first["startup"]["savedData"]["source"], "firstLaunch");

  const auto schedule = callsOf(first, "notifications", "schedule");
  ASSERT_EQ(schedule.size(), 1u);
  EXPECT_EQ(schedule[0]["args"]["seconds"], 86000);
  EXPECT_EQ(schedule[0]["args"]["options"], json({{"alert", "Your friends invite you to play billiards game!"},
                                                  {"badge", 1},
                                                  {"sound", "SFX/win.mp3"},
                                                  {"custom", {{"msg", "bar"}}}}));
  const auto analytics = callsOf(first, "analytics", "init");
  ASSERT_EQ(analytics.size(), 1u);
  EXPECT_EQ(analytics[0]["args"]["key"], "TESTKEY0123456789XYZ");
  const auto adsInit = callsOf(first, "ads", "init");
  ASSERT_EQ(adsInit.size(), 1u);
  EXPECT_EQ(adsInit[0]["args"]["provider"], "admob");
  EXPECT_EQ(callsOf(first, "ads", "show").size(), 1u);
  // Preloaded at set-up, and the next one loaded right after the show.
  EXPECT_EQ(callsOf(first, "ads", "load").size(), 2u);

  // The order of the start-up sequence.
  const std::vector<std::pair<std::string, std::string>> order = {
      {"debugger", "start"},          {"system", "setStatusBar"},    {"analytics", "init"}, {"ads", "init"},
      {"notifications", "cancelAll"}, {"notifications", "schedule"}, {"ads", "show"},       {"system", "setIdleTimer"}};
  // Starts at the value indexOf gives for a missing call. As the check is strictly greater, a
  // missing call fails even in first place: -1 is not above -1.
  int last = -1;
  for (const auto& [service, call] : order) {
    const int at = indexOf(first, service, call);
    EXPECT_GT(at, last) << service << " " << call << " out of order";
    last = at;
  }
  const auto idle = callsOf(first, "system", "setIdleTimer");
  ASSERT_EQ(idle.size(), 1u);
  EXPECT_EQ(idle[0]["args"]["enabled"], false);
  EXPECT_EQ(first["sounds"], json::array({"ingame.mp3"}));

  // Calls are listed once: the second dump has only what came after.
  EXPECT_EQ(r.dumps[1]["calls"], json::array());
  EXPECT_EQ(r.dumps[1]["savedData"], onDisk);
}

// The probe goes to a port where nothing listens, so the connection fails and start-up has to
// raise the alert. The script then answers it with OK, and the second dump shows the alert gone
// and the scene unchanged.
TEST(StartupRun, NoNetworkShowsTheAlertAndOkKeepsTheMenu) {
  TempDir d;
  const json settings = testSettings("http://127.0.0.1:" + std::to_string(closedPort()) + "/api/online_num.php");
  const PoolRun r = runPool(d, "dump\nalert OK\ndump\n", configArgs(d, settings));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 2u);
  EXPECT_EQ(r.dumps[0]["alert"], json({{"title", "Connect to INTERNET"},
                                       {"text",
                                        "There is no network, if you want to play ONLINE game, please "
                                        "check your network."},
                                       {"buttons", {"OK", "Quit to set"}}}));
  EXPECT_EQ(r.dumps[0]["scene"], "menuScene") << "the alert does not hold start-up";
  EXPECT_EQ(r.dumps[0]["startup"]["canConnect"], false);
  EXPECT_TRUE(r.dumps[1]["alert"].is_null());
  EXPECT_EQ(r.dumps[1]["scene"], "menuScene");
}

// Each case spoils one thing, either a resource left out of the mirror or one bad argument. The
// run must then fail before the first script line and name the culprit in its error output.
TEST(StartupRun, StopsNamingWhatIsMissingOrWrong) {
  struct Case {
    const char* what;
    std::set<std::string> leaveOut;
    std::string extraArgs;
    std::string named;  // must appear in the error output
  };
  // The left-out names are relative to the assets directory with forward slashes, because
  // mirrorAssets compares them as whole strings; a misspelt one would leave the mirror complete.
  const std::vector<Case> cases = {
      {"sheet image", {"IMG/cues.png"}, "", "IMG/cues.png"},
      {"frame table", {"storeSheet.json"}, "", "storeSheet.json"},
      {"sound", {"SFX/pot.mp3"}, "", "SFX/pot.mp3"},
      {"music", {"ingame.mp3"}, "", "ingame.mp3"},
      {"background under the scenes", {"IMG/bottomBkg.jpg"}, "", "IMG/bottomBkg.jpg"},
      {"menu background", {"IMG/menuBG.jpg"}, "", "IMG/menuBG.jpg"},
      {"unknown global", {}, "--set noSuchGlobal=1", "noSuchGlobal"},
      {"bad global value", {}, "--set defaultPracticeMode=10", "defaultPracticeMode"},
      {"unknown option", {}, "--frobnicate", "--frobnicate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    // The argument cases leave nothing out and get a full mirror, so only the argument can be what
    // stops them.
    const fs::path assets = mirrorAssets(d, c.leaveOut);
    const std::string args = configArgs(d, testSettings("http://127.0.0.1:" + std::to_string(closedPort()) + "/")) +
                             " --resource-dir \"" + assets.string() + "\" " + c.extraArgs;
    const PoolRun r = runPool(d, "dump\n", args);
    // Any non-zero code will do; the name in the error output is what tells the cases apart.
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.dumps.empty()) << "start-up must not reach the script";
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
}

// Two kinds of damage are told apart by `source`. A file that is no JSON object counts as
// unreadable and gives defaults, while an object with some wrong types still counts as read from
// the file and is repaired member by member.
TEST(StartupRun, UnreadableOrWrongTypedRecordsNeverStopStartUp) {
  struct Case {
    const char* what;
    std::string file;
    json expect;  // members the dump's record must show
    std::string source;
  };
  // In the last case `totalLose` 7 and `stage3` 4 have the right type and survive, while "many",
  // "yes" and "x" fall back to 0, true and 1. The short `purchasesData` list [12] keeps its entry
  // and is filled up to [12, 1, 1].
  const std::vector<Case> cases = {
      {"garbage bytes",
       std::string("\x89PNG\r\n\x1a\n\xff\xfe garbage"),
       {{"totalWin", 0}, {"isSoundOn", true}},
       "unreadable"},
      {"not an object", "[1,2,3]", {{"totalWin", 0}}, "unreadable"},
      {"wrong types kept where readable",
       R"({"totalWin":"many","totalLose":7,"isSoundOn":"yes","purchasesData":[12],"stage2":"x","stage3":4,
           "defaultMsgs":[1,"hi"]})",
       {{"totalWin", 0},
        {"totalLose", 7},
        {"isSoundOn", true},
        {"purchasesData", {12, 1, 1}},
        {"stage2", 1},
        {"stage3", 4}},
       "file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    // Must be written before the run, at the place configArgs names as the data directory, or the
    // game would see a first launch instead.
    d.write("data/savedData.json", c.file);
    ProbeServer probe(ProbeServer::Mode::Answer);
    const PoolRun r = runPool(d, "dump\n", configArgs(d, testSettings(probe.url())));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0]["scene"], "menuScene");
    // Compares just the members the case lists, so the rest of the record can grow without
    // touching this table.
    for (const auto& [key, value] : c.expect.items()) EXPECT_EQ(r.dumps[0]["savedData"][key], value) << key;
    EXPECT_EQ(r.dumps[0]["startup"]["savedData"]["source"], c.source);
  }
}

// `totalWin` 3 proves that the planted record was really loaded; without it, an empty sound list
// could come from some other cause.
TEST(StartupRun, SilentRecordStartsWithoutMusic) {
  TempDir d;
  d.write("data/savedData.json", R"({"isSoundOn":false,"totalWin":3})");
  ProbeServer probe(ProbeServer::Mode::Answer);
  const PoolRun r = runPool(d, "dump\n", configArgs(d, testSettings(probe.url())));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0]["sounds"], json::array());
  EXPECT_EQ(r.dumps[0]["savedData"]["totalWin"], 3);
}

// A bad setting must not stop start-up. It has to appear by name both in the dump's list of
// problems and in the error output.
TEST(StartupRun, SettingsProblemsAreReportedByName) {
  struct Case {
    const char* what;
    json extra;
    std::string named;
  };
  const std::vector<Case> cases = {
      {"unknown key", {{"analyticKey", "TYPO"}}, "analyticKey"},
      {"wrong type", {{"relayPort", 7000}}, "relayPort"},
      {"probe time-out above the cap", {{"connectivityProbeTimeoutMs", 60000}}, "connectivityProbeTimeoutMs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    ProbeServer probe(ProbeServer::Mode::Answer);
    json settings = testSettings(probe.url());
    // Overwrites a key that is already there, so the 60000 ms time-out replaces the valid 1000
    // instead of standing beside it. Each case thus holds exactly one fault, which the count of
    // one below depends on.
    settings.update(c.extra);
    const PoolRun r = runPool(d, "dump\n", configArgs(d, settings));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0]["scene"], "menuScene");
    const json& problems = r.dumps[0]["startup"]["settingsProblems"];
    ASSERT_EQ(problems.size(), 1u) << problems;
    EXPECT_NE(problems[0].get<std::string>().find(c.named), std::string::npos) << problems;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << "logged at start-up: " << r.err;
  }
}

// Ties the screen size to the content area and the menu background. 1136x640 halves to 568x320;
// 800x480 scaled to a height of 320 gives 533.3, expected as 534; 1024x768 scaled to a width of
// 480 gives a height of 360. 1280x800 is no plain scale: that would be 512 wide, yet 568 is
// expected. The two areas 480 wide use menuBG2, the wider ones menuBG.
TEST(StartupRun, ContentAreaForTheExampleScreens) {
  struct Case {
    std::string screen, model;
    int W, H;
    std::string background;
  };
  const std::vector<Case> cases = {
      {"1136x640", "", 568, 320, "IMG/menuBG.jpg"}, {"800x480", "", 534, 320, "IMG/menuBG.jpg"},
      {"960x640", "", 480, 320, "IMG/menuBG2.jpg"}, {"1024x768", "iPad", 480, 360, "IMG/menuBG2.jpg"},
      {"1280x800", "", 568, 320, "IMG/menuBG.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen + " " + c.model);
    TempDir d;
    ProbeServer probe(ProbeServer::Mode::Answer);
    std::string args = configArgs(d, testSettings(probe.url())) + " --screen " + c.screen;
    // Without a model the option is left out altogether, so the game falls back on its own
    // default.
    if (!c.model.empty()) args += " --model " + c.model;
    const PoolRun r = runPool(d, "dump\n", args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0]["startup"]["content"]["W"], c.W);
    EXPECT_EQ(r.dumps[0]["startup"]["content"]["H"], c.H);
    EXPECT_EQ(r.dumps[0]["state"]["background"], c.background);
  }
}

// The option may be given more than once, and each value must arrive as a number, not as text. 9
// is accepted here for the same global that refuses 10 in the test of what stops start-up.
TEST(StartupRun, SetFixesAGlobalBeforeTheFirstScene) {
  TempDir d;
  ProbeServer probe(ProbeServer::Mode::Answer);
  const PoolRun r =
      runPool(d, "dump\n", configArgs(d, testSettings(probe.url())) + " --set defaultPracticeMode=9 --set currStage=3");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 1u);
  EXPECT_EQ(r.dumps[0]["startup"]["globalsSet"], json({{"defaultPracticeMode", 9}, {"currStage", 3}}));
}

}  // namespace
