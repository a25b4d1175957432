/*
 * Exercises the platform layer on real temporary folders, a real child process and a clock the
 * tests move by hand. Services built on a CallLog write their calls into it; drain() returns the
 * entries and empties the log, so a later drain holds only newer calls. Answers that arrive later
 * wait in their service until update() or a loop frame hands them to the listener. The last test
 * joins the services in one bundle and follows a quit request to the loop.
 */
#include "engine/platform/call_log.h"
#include "engine/platform/files.h"
#include "engine/platform/platform.h"
#include "engine/platform/services.h"
#include "engine/platform/system.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>

using namespace engine;
using namespace engine::platform;
using nlohmann::json;

// The scheme is matched without regard to case and needs "//" after it, and a blank or line break
// inside the address refuses it. A leading dash could be read as an option by the launched
// program.
TEST(UrlOpener, OnlyWebAndStoreAddressesAreOpenable) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"http://example.com/", true},
      {"https://example.com/a?b=c", true},
      {"HTTPS://example.com", true},
      {"market://details?id=com.example.pool", true},
      {"itms-apps://itunes.apple.com/app/id1", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"mailto:a@b.c", false},
      {"http:example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--help", false},
      {"-https://example.com", false},
      {"", false},
      {"market:", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isOpenableUrl(c.url), c.ok) << c.url;
}

// A small shell script plays the opener and writes its argument count and first argument to a
// file. Reading back "1|" plus the exact address proves that it travelled as one argument that no
// shell expanded.
TEST(UrlOpener, RefusesFileUrlAndPassesMetacharactersLiterally) {
  TempDir dir;
  const auto script = dir.path() / "opener.sh";
  const auto out = dir.path() / "argv.txt";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out.string() << "'\n";
  }
  ::chmod(script.c_str(), 0755);

  CallLog log;
  UrlOpener opener(log, {script.string(), true});
  EXPECT_FALSE(opener.open("file:///etc/passwd"));
  EXPECT_EQ(opener.lastPid(), -1) << "nothing may be started for a refused address";

  const auto pwned = dir.path() / "PWNED";
  // ${IFS} gives a shell its blank without putting one in the address, which the filter would
  // refuse. If a shell evaluated this text, touch would create PWNED.
  const std::string url = "https://example.com/?q=$(touch${IFS}" + pwned.string() + ");x=`id`|cat&y='z'\"";
  ASSERT_TRUE(opener.open(url));
  int status = 0;
  // The script runs as a child process, so its output file is complete only after this wait.
  ASSERT_EQ(::waitpid(opener.lastPid(), &status, 0), opener.lastPid());
  EXPECT_EQ(readFile(out).value_or(""), "1|" + url);
  EXPECT_FALSE(std::filesystem::exists(pwned));

  const json calls = log.drain();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["call"], "openURL");
  EXPECT_EQ(calls[0]["args"]["url"], "file:///etc/passwd");
  EXPECT_EQ(calls[0]["args"]["opened"], false);
  EXPECT_EQ(calls[1]["args"]["url"], url);
  EXPECT_EQ(calls[1]["args"]["opened"], true);
  EXPECT_TRUE(log.drain().empty());
}

// The id belongs to the documents folder: a second SystemInfo over the same folder reads it back
// after the first is gone, while another folder gets a different id.
TEST(SystemInfo, DeviceIdIsCreatedOnceAndKept) {
  TempDir a, b;
  std::string first;
  {
    Paths p(a.path(), a.path());
    SystemInfo info(p, {});
    first = info.deviceId();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(info.platformName(), "Linux");
    EXPECT_FALSE(info.isSimulator());
  }
  Paths p(a.path(), a.path());
  EXPECT_EQ(SystemInfo(p, {}).deviceId(), first);
  Paths other(b.path(), b.path());
  EXPECT_NE(SystemInfo(other, {}).deviceId(), first);

  // A damaged id file yields a new id, which is then kept.
  ASSERT_TRUE(writeFileAtomic(a.path() / "deviceId", "garbage"));
  const std::string renewed = SystemInfo(p, {"", "iPad", true}).deviceId();
  EXPECT_EQ(renewed.size(), 32u);
  EXPECT_NE(renewed, first);
  const SystemInfo again(p, {"Android", "iPad", true});
  EXPECT_EQ(again.deviceId(), renewed);
  EXPECT_EQ(again.model(), "iPad");
  EXPECT_EQ(again.platformName(), "Android");
  EXPECT_TRUE(again.isSimulator());
}

TEST(JsonStore, SavesAtomicallyAndReportsMalformedFileWithPosition) {
  TempDir dir;
  Paths paths(dir.path() / "docs", dir.path());
  JsonStore store(paths);

  EXPECT_EQ(store.load("savedData.json").status, LoadResult::Status::Missing);
  const json record = {{"isSoundOn", true}, {"totalWin", 3}, {"defaultMsgs", {"Wow~~~", "Oops.."}}};
  ASSERT_TRUE(store.save(record, "savedData.json"));
  LoadResult r = store.load("savedData.json");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value, record);

  json changed = record;
  changed["totalWin"] = 4;
  ASSERT_TRUE(store.save(changed, "savedData.json"));
  EXPECT_EQ(store.load("savedData.json").value, changed);
  // Only the record itself is left: no temporary files.
  EXPECT_EQ(listDir(paths.documents()), std::vector<std::string>{"savedData.json"});

  // A target that cannot be replaced leaves no temporary file behind.
  std::filesystem::create_directories(paths.documents() / "blocked.json" / "x");
  // blocked.json is a directory with content, which a file cannot replace, so save() returns false
  // and both entries stay as they were.
  EXPECT_FALSE(store.save(record, "blocked.json"));
  EXPECT_EQ(listDir(paths.documents()), (std::vector<std::string>{"blocked.json", "savedData.json"}));

  ASSERT_TRUE(writeFileAtomic(paths.inDocuments("bad.json"), "{\"a\": 1,\n \"b\": }"));
  r = store.load("bad.json");
  EXPECT_EQ(r.status, LoadResult::Status::Malformed);
  EXPECT_NE(r.error.find((paths.documents() / "bad.json").string()), std::string::npos) << r.error;
  // In the second line a blank, the quoted key, the colon and another blank take columns 1 to 6 (1
  // + 3 + 1 + 1), so the unexpected brace stands in column 7.
  EXPECT_NE(r.error.find("line 2, column 7"), std::string::npos) << r.error;
}

TEST(Paths, NamesStayInsideTheirFolder) {
  TempDir dir;
  Paths paths(dir.path(), dir.path() / "res");
  EXPECT_EQ(paths.inDocuments("icon1.png"), dir.path() / "icon1.png");
  EXPECT_EQ(paths.inResources("IMG/table1.png"), dir.path() / "res" / "IMG/table1.png");
  EXPECT_THROW(paths.inDocuments("../x"), std::invalid_argument);
  // Stepping into a and then up twice ends one level above the folder, so checking only the first
  // component would not catch it.
  EXPECT_THROW(paths.inDocuments("a/../../x"), std::invalid_argument);
  // Joining an absolute path with the / operator of std::filesystem discards the left side, so
  // such a name would replace the folder altogether.
  EXPECT_THROW(paths.inDocuments("/etc/passwd"), std::invalid_argument);
  EXPECT_THROW(paths.inResources(""), std::invalid_argument);
}

TEST(Paths, DocumentsDirFollowsXdgDataHome) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied into a string because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(defaultDocumentsDir(), std::filesystem::path("/tmp/xdg-test/pool"));
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", ::getenv("HOME") ? ::getenv("HOME") : "/root", 1);
  // With XDG_DATA_HOME unset the folder falls back to .local/share under HOME, which the line
  // above has made sure is set.
  EXPECT_EQ(defaultDocumentsDir(), std::filesystem::path(::getenv("HOME")) / ".local/share/pool");
  // A variable that was unset at the start stays unset. The checks above are EXPECT, not ASSERT,
  // so a failed one still reaches this restore.
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

// Delays are given in seconds while the clock counts milliseconds. The listener is called from
// update(), which reads the clock at that moment, so no real waiting is needed.
TEST(Notifications, DeliveredOnTheVirtualClockUnlessCancelled) {
  CallLog log;
  double now = 0;
  Notifications n(log, [&] { return now; });
  std::vector<json> got;
  n.setListener([&](const json& e) { got.push_back(e); });

  const int reminder = n.schedule(86000, {{"alert", "Your friends invite you to play billiards game!"},
                                          {"badge", 1},
                                          {"sound", "SFX/win.mp3"},
                                          {"custom", {{"msg", "bar"}}}});
  const int soon = n.schedule(2, {{"alert", "soon"}});
  const int cancelled = n.schedule(1, {{"alert", "never"}});
  n.cancel(cancelled);
  EXPECT_EQ(n.pending(), 2u);

  // The due time is 0 + 2 * 1000 = 2000: one millisecond earlier nothing arrives, and at exactly
  // 2000 the notice does.
  now = 1999;
  n.update();
  EXPECT_TRUE(got.empty());
  now = 2000;
  n.update();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["alert"], "soon");
  EXPECT_EQ(got[0]["id"], soon);
  EXPECT_EQ(got[0]["name"], "notification");

  now = 86000.0 * 1000;
  n.update();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1]["id"], reminder);
  EXPECT_EQ(got[1]["custom"]["msg"], "bar");
  EXPECT_EQ(got[1]["badge"], 1);

  n.schedule(5, {});
  n.cancelAll();
  // The notice was due 5000 ms after scheduling and the clock moves 10000, so the silence is the
  // work of cancelAll().
  now += 10000;
  n.update();
  EXPECT_EQ(got.size(), 2u);

  const json calls = log.drain();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0]["service"], "notifications");
  EXPECT_EQ(calls[0]["call"], "schedule");
  EXPECT_EQ(calls[0]["args"]["seconds"], 86000);
}

TEST(Notifications, LoopClockDeliversInTheTimersStage) {
  CallLog log;
  Loop loop;
  Notifications n(log, loop);
  Facebook fb(log, loop);
  std::vector<std::string> order;
  loop.addStageHook(FrameStage::EnterFrame, [&](double) { order.push_back("enterFrame"); });
  n.setListener([&](const json& e) { order.push_back("notice:" + e["alert"].get<std::string>()); });
  n.schedule(0.5, {{"alert", "hi"}});
  fb.login("1", {}, [&](const json& e) { order.push_back("fb:" + e["phase"].get<std::string>()); });
  // A frame lasts 1000/60 ms, so 29 frames reach about 483 ms, just short of the half second.
  for (int i = 0; i < 29; ++i) loop.runFrame();
  EXPECT_EQ(std::count(order.begin(), order.end(), "notice:hi"), 0);
  // Clearing here leaves only the thirtieth frame in the list, which shows the notice coming
  // before that frame's enterFrame hook.
  order.clear();
  loop.runFrame();  // 500 ms
  EXPECT_EQ(order, (std::vector<std::string>{"notice:hi", "enterFrame"}));
  EXPECT_EQ(fb.pendingEvents(), 0u);
}

TEST(Services, RecordEveryCallAndAnswerAsAbsent) {
  CallLog log;
  Ads ads(log);
  ads.init("admob", {{"appId", "unit-1"}});
  EXPECT_FALSE(ads.show("interstitial"));
  EXPECT_FALSE(ads.isLoaded("interstitial"));

  Popups popups(log);
  EXPECT_FALSE(popups.canShowPopup("social", "twitter"));
  EXPECT_FALSE(popups.showPopup("mail", {{"body", "hi"}}));

  Leaderboard board(log);
  EXPECT_FALSE(board.init("google"));
  EXPECT_FALSE(board.show("leaderboards"));

  RemoteDebugger dbg(log);
  EXPECT_FALSE(dbg.start());

  Facebook fb(log);
  std::vector<json> events;
  fb.login("123456789012345", {"publish_actions", "user_friends"}, [&](const json& e) { events.push_back(e); });
  EXPECT_TRUE(events.empty()) << "answers arrive later, not inside the call";
  // login() only queues its answer; update() runs the callback, here with a failed session.
  fb.update();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["type"], "session");
  EXPECT_EQ(events[0]["phase"], "loginFailed");
  EXPECT_EQ(events[0]["isError"], true);

  const json calls = log.drain();
  std::vector<std::string> names;
  for (const json& c : calls) names.push_back(c["service"].get<std::string>() + "." + c["call"].get<std::string>());
  // The names are compared in call order. isLoaded() leaves no entry, while canShowPopup(), also a
  // question, does.
  EXPECT_EQ(names,
            (std::vector<std::string>{"ads.init", "ads.show", "popup.canShowPopup", "popup.showPopup",
                                      "leaderboard.init", "leaderboard.show", "debugger.start", "facebook.login"}));
  EXPECT_EQ(calls[0]["args"]["provider"], "admob");
  EXPECT_EQ(calls[0]["args"]["options"]["appId"], "unit-1");
  EXPECT_EQ(calls[7]["args"]["permissions"][1], "user_friends");
}

// The accepting flag decides the answer for an existing file. A missing file or a folder gives "no
// such file" even while accepting.
TEST(CloudBackup, ExclusionIsRecordedAndAnsweredAsTheLayerIsSet) {
  TempDir dir;
  const auto icon = dir.path() / "icon1.png";
  std::ofstream(icon) << "png";
  struct Case {
    bool accepting;
    std::filesystem::path file;
    bool excluded;
    const char* reason;
  };
  const Case cases[] = {
      {true, icon, true, ""},
      {false, icon, false, "the device refused"},
      {true, dir.path() / "missing.png", false, "no such file"},
      {true, dir.path(), false, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string() + (c.accepting ? " accepting" : " refusing"));
    CallLog log;
    CloudBackup backup(log);
    backup.setAccepting(c.accepting);
    const CloudBackup::Answer a = backup.excludeFromBackup(c.file);
    EXPECT_EQ(a.excluded, c.excluded);
    EXPECT_EQ(a.reason, c.reason);
    const json calls = log.drain();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["service"], "backup");
    EXPECT_EQ(calls[0]["call"], "excludeFromBackup");
    EXPECT_EQ(calls[0]["args"]["path"], c.file.string());
    EXPECT_EQ(calls[0]["args"]["excluded"], c.excluded);
    // value() yields "" for an absent reason, so a successful answer may leave the key out.
    EXPECT_EQ(calls[0]["args"].value("reason", ""), c.reason);
  }
}

TEST(System, QuitAndIdleTimerAreRecordedAndHandled) {
  CallLog log;
  System sys(log);
  int quits = 0;
  sys.setQuitHandler([&] { ++quits; });
  sys.setIdleTimer(false);
  EXPECT_FALSE(sys.idleTimer());
  sys.requestQuit();
  EXPECT_TRUE(sys.quitRequested());
  EXPECT_EQ(quits, 1);
  const json calls = log.drain();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["args"]["enabled"], false);
  EXPECT_EQ(calls[1]["call"], "exit");
}

TEST(PlatformServices, HeadlessBundleRecordsWithoutLaunchingAndQuitsTheLoop) {
  TempDir dir;
  CallLog log;
  Loop loop;
  PlatformOptions o;
  o.documentsDir = dir.path() / "docs";
  o.resourceDir = dir.path();
  o.headless = true;
  o.urlOpener = (dir.path() / "no-such-opener").string();  // would fail if it were started
  PlatformServices p(log, loop, o);

  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "docs"));
  EXPECT_EQ(p.info.deviceId(), PlatformServices(log, loop, o).info.deviceId());
  EXPECT_TRUE(p.urls.open("market://details?id=com.example.pool"));
  // In headless mode an acceptable address counts as opened although no process starts, so
  // lastPid() keeps its -1.
  EXPECT_EQ(p.urls.lastPid(), -1);
  EXPECT_FALSE(p.urls.open("file:///etc/passwd"));
  ASSERT_TRUE(p.store.save({{"a", 1}}, "savedData.json"));
  EXPECT_EQ(p.store.load("savedData.json").value["a"], 1);

  p.system.requestQuit();
  // The test sets no quit handler: the bundle itself connects the system's quit request to the
  // loop.
  EXPECT_TRUE(loop.quitRequested());
  const json calls = log.drain();
  // Two addresses and the quit make three entries; saving and loading are not recorded.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0]["args"]["opened"], true);
  EXPECT_EQ(calls[1]["args"]["opened"], false);
  EXPECT_EQ(calls[2]["call"], "exit");
}
