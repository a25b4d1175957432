/*
 * Tests the store that keeps the player's record as JSON on disk, and the decoder that turns such
 * JSON back into a record. A save goes through a temporary file and keeps the previous good main
 * file as a backup; a load takes the main file, then the backup, then a new record. The tests
 * plant damaged files, block or limit writing, and check which record comes back and what is left
 * on disk. Decoding works member by member, so one bad value does not cost the player the rest.
 */
#include "game/shell/saved_data.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <random>

#include "temp_dir.h"

namespace game {
namespace {

using nlohmann::json;

// A store in its own temporary directory, with its log lines kept. The order of the members
// matters: store is built from dir, and its logger writes to log through this, so both must be
// constructed before it and destroyed after it. The captured pointer also means that a Store must
// not be copied or moved.
struct Store {
  TempDir dir;
  std::vector<std::string> log;
  SavedDataStore store{dir.path(), defaultQuickMessages(), [this](const std::string& l) { log.push_back(l); }};

  // Reads the disk afresh on each call and throws when the main file is missing or is not JSON.
  json fileJson() const { return json::parse(readFile(store.filePath())); }
  // Searches for a part of a line, so tests do not depend on the full wording.
  bool logged(const std::string& part) const {
    for (const auto& l : log) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

TEST(SavedData, FirstLaunchWritesTheNewRecordAtOnce) {
  Store s;
  // With no file of any kind in the directory, load itself writes the new record and reports that
  // write in firstSave.
  const auto loaded = s.store.load();
  EXPECT_EQ(loaded.source, SavedDataStore::Source::FirstLaunch);
  EXPECT_TRUE(loaded.firstSave.ok);
  const json file = s.fileJson();
  const json expected = {{"isSoundOn", true},
                         {"isAdsActive", false},
                         {"achievementShow", false},
                         {"totalWin", 0},
                         {"totalLose", 0},
                         {"stage1", 1},
                         {"stage2", 1},
                         {"stage3", 1},
                         {"stage4", 1},
                         {"purchasesData", {1, 1, 1}},
                         {"defaultMsgs", defaultQuickMessages()}};
  // The whole object is compared, so an extra member fails as well as a missing one. Optional
  // members such as userName are left out of the file until they have a value.
  EXPECT_EQ(file, expected);
  EXPECT_EQ(file.size(), 11u);
  EXPECT_EQ(file["defaultMsgs"].size(), 11u);
  EXPECT_EQ(file["defaultMsgs"][3], "Hey, are you still playing, buddy");
  EXPECT_FALSE(file.contains("userName"));
  EXPECT_TRUE(loaded.record.isSoundOn);
}

TEST(SavedData, EveryFieldSurvivesSaveAndLoad) {
  Store s;
  SavedData r = newRecord(defaultQuickMessages());
  r.isSoundOn = false;
  r.isAdsActive = true;
  r.achievementShow = true;
  r.totalWin = 61;
  r.totalLose = 7;
  r.stage1 = 15;
  r.stage3 = 4;
  // In memory an unrated level is 0, in the file it is null: {3, 0, 2} is written as [3,null,2]
  // and read back as 0.
  r.stage1Res = std::vector<int>{3, 0, 2};  // level 2 has no rating yet
  r.purchasesData = {42, 2, 3};
  r.defaultMsgs[0] = "Hello";
  r.userName = "Mike";
  r.myRealName = "Mike Smith";
  r.contentMD5 = "0123456789abcdef0123456789abcdef";
  r.apps = std::vector<std::string>{"icon1.png", "icon2.png"};
  r.appUrl = std::vector<std::string>{"http://a", "http://b"};
  r.appDesc = std::vector<std::string>{"A", "showAds"};
  // Members the decoder does not know are kept in extra, so loading and saving does not drop them.
  r.extra["futureMember"] = {{"x", 1}};
  ASSERT_TRUE(s.store.save(r).ok);
  EXPECT_EQ(s.fileJson()["stage1Res"], json::parse("[3,null,2]"));
  EXPECT_FALSE(s.fileJson().contains("stage2Res"));

  // A second store on the same directory has nothing but the file to go by, so whatever the first
  // one remembers cannot hide a member that was not written.
  SavedDataStore again(s.dir.path(), defaultQuickMessages(), [](const std::string&) {});
  const auto loaded = again.load();
  EXPECT_EQ(loaded.source, SavedDataStore::Source::File);
  EXPECT_TRUE(loaded.repairs.empty());
  EXPECT_EQ(loaded.record, r);
}

TEST(SavedData, EachSaveKeepsThePreviousFileAsBackup) {
  Store s;
  // Puts a file with totalWin 0 in place, so both saves below have a previous file to move to the
  // backup.
  s.store.load();  // first launch: totalWin 0 on disk
  SavedData r = newRecord(defaultQuickMessages());
  r.totalWin = 1;
  ASSERT_TRUE(s.store.save(r).ok);
  r.totalWin = 2;
  ASSERT_TRUE(s.store.save(r).ok);
  EXPECT_EQ(s.fileJson()["totalWin"], 2);
  // The disk goes from 0 to 1 to 2, and the backup is one step behind. The backup with 0 has been
  // replaced by the second save.
  EXPECT_EQ(json::parse(readFile(s.store.backupPath()))["totalWin"], 1);
  // The temporary file becomes the main file, so none is left after a good save.
  EXPECT_FALSE(std::filesystem::exists(s.store.tempPath()));
}

// What a crash, a kill or a bad disk can leave behind, and what loading makes of it.
struct Wreck {
  const char* name;
  const char* mainText;    // nullptr: no main file
  const char* backupText;  // nullptr: no backup
  const char* tempText;    // nullptr: no temporary file
  SavedDataStore::Source source;
  int totalWin;  // of the loaded record
};

void PrintTo(const Wreck& c, std::ostream* os) { *os << c.name; }

class SavedDataWrecks : public ::testing::TestWithParam<Wreck> {};

TEST_P(SavedDataWrecks, LoadKeepsTheLastGoodRecord) {
  const Wreck& w = GetParam();
  Store s;
  // A null text leaves the file out, while an empty text creates an empty file; the two lead to
  // different branches of load.
  if (w.mainText) writeFile(s.store.filePath(), w.mainText);
  if (w.backupText) writeFile(s.store.backupPath(), w.backupText);
  if (w.tempText) writeFile(s.store.tempPath(), w.tempText);
  const auto loaded = s.store.load();
  EXPECT_EQ(loaded.source, w.source);
  EXPECT_EQ(loaded.record.totalWin, w.totalWin);
  if (w.source == SavedDataStore::Source::Unreadable) {
    // With nothing readable the game starts from a new record, but the damaged file keeps its
    // bytes.
    EXPECT_EQ(loaded.record, newRecord(defaultQuickMessages()));
    // Not written over: an unreadable file is only replaced by the next real save.
    EXPECT_EQ(readFile(s.store.filePath()), w.mainText ? w.mainText : "");
  }
}

// KilledBetweenRenames is the moment when the old main file is already the backup and the new one
// still has its temporary name. Load returns the backup's 8 even though the temporary file holds a
// complete 9, and in HalfWrittenTemp the broken temporary file does not disturb a good main file.
// A file that parses but is no object, such as [1,2,3], counts as unreadable, and so does text
// that is not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedDataWrecks,
    ::testing::Values(
        Wreck{"Good", R"({"totalWin":9})", R"({"totalWin":8})", nullptr, SavedDataStore::Source::File, 9},
        Wreck{"Truncated", R"({"totalWin":9,"tot)", R"({"totalWin":8})", nullptr, SavedDataStore::Source::Backup, 8},
        Wreck{"Empty", "", R"({"totalWin":8})", nullptr, SavedDataStore::Source::Backup, 8},
        Wreck{"NotAnObject", "[1,2,3]", R"({"totalWin":8})", nullptr, SavedDataStore::Source::Backup, 8},
        Wreck{"KilledBetweenRenames", nullptr, R"({"totalWin":8})", R"({"totalWin":9})", SavedDataStore::Source::Backup,
              8},
        Wreck{"HalfWrittenTemp", R"({"totalWin":9})", nullptr, R"({"tota)", SavedDataStore::Source::File, 9},
        Wreck{"BothBroken", "\x01\x02garbage", "{{{", nullptr, SavedDataStore::Source::Unreadable, 0},
        Wreck{"BrokenNoBackup", "not json", nullptr, nullptr, SavedDataStore::Source::Unreadable, 0},
        Wreck{"InvalidUtf8", "{\"userName\":\"\xff\xfe\"}", R"({"totalWin":8})", nullptr,
              SavedDataStore::Source::Backup, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SavedData, SavingAfterFallingBackNeverOverwritesTheGoodBackup) {
  Store s;
  writeFile(s.store.filePath(), "garbage");
  writeFile(s.store.backupPath(), R"({"totalWin":8})");
  // The main file is garbage, so this record comes from the backup with totalWin 8.
  SavedData r = s.store.load().record;
  r.totalWin = 9;
  ASSERT_TRUE(s.store.save(r).ok);
  // The main file is replaced while the backup keeps its 8. Had the save rotated as usual, the
  // garbage would have replaced the one readable copy.
  EXPECT_EQ(s.fileJson()["totalWin"], 9);
  // The broken file must not have become the backup.
  EXPECT_EQ(json::parse(readFile(s.store.backupPath()))["totalWin"], 8);
  // Once the main file is good again it rotates normally.
  r.totalWin = 10;
  ASSERT_TRUE(s.store.save(r).ok);
  // The main file with 9 was readable this time, so it moves to the backup.
  EXPECT_EQ(json::parse(readFile(s.store.backupPath()))["totalWin"], 9);
}

// Without a load the store has no earlier verdict on the main file, yet the save must still find
// it good and rotate it.
TEST(SavedData, ASaveWithoutALoadStillKeepsTheGoodFileAsBackup) {
  Store s;
  writeFile(s.store.filePath(), R"({"totalWin":4})");
  SavedData r = newRecord(defaultQuickMessages());
  r.totalWin = 5;
  ASSERT_TRUE(s.store.save(r).ok);
  EXPECT_EQ(json::parse(readFile(s.store.backupPath()))["totalWin"], 4);
}

TEST(SavedData, RandomBytesNeverCrashTheLoad) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  for (int round = 0; round < 50; ++round) {
    // A new store per round also means a new directory, so no backup from an earlier round can
    // help.
    Store s;
    // Lengths run from 0 to 399, so an empty file is possible too.
    std::string bytes(static_cast<std::size_t>(rng() % 400), '\0');
    for (char& c : bytes) c = static_cast<char>(rng() % 256);
    // Half the rounds start from a valid prefix so the decoder gets deeper.
    if (round % 2 == 0) bytes = R"({"totalWin":5,"purchasesData":[)" + bytes;
    writeFile(s.store.filePath(), bytes);
    const auto loaded = s.store.load();
    // A file that exists, however broken, must not pass for a first launch, because that path
    // writes a new record at once.
    EXPECT_NE(loaded.source, SavedDataStore::Source::FirstLaunch);
    // Whatever was read, the lists have at least their full length of 3 and 11, so code that
    // indexes them stays in bounds.
    EXPECT_GE(loaded.record.purchasesData.size(), 3u);
    EXPECT_GE(loaded.record.defaultMsgs.size(), 11u);
  }
}

TEST(SavedData, AFailedWriteIsReportedAndLeavesTheFileAsItWas) {
  Store s;
  s.store.load();
  const std::string before = readFile(s.store.filePath());

  // A file size limit makes write() fail part way, as a full disk would.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write fails with an error that the store can report.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Just the soft limit is lowered, so it can be raised again without special rights. 4096 bytes
  // are far below the 20000 bytes of padding added below.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  SavedData big = newRecord(defaultQuickMessages());
  big.totalWin = 99;
  big.extra["padding"] = std::string(20000, 'x');
  const SaveResult result = s.store.save(big);
  // The limit holds for the whole process, so it and the signal handler are put back before the
  // checks, which may themselves write output.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(result.ok);
  // The error text must name the step that failed, not just say that the save did not work.
  EXPECT_NE(result.error.find("write"), std::string::npos) << result.error;
  EXPECT_TRUE(s.logged("save failed")) << "failures are logged";
  EXPECT_EQ(readFile(s.store.filePath()), before);
  // The partly written temporary file is removed, and the main file was not touched because the
  // failure came before any rename.
  EXPECT_FALSE(std::filesystem::exists(s.store.tempPath()));
  EXPECT_EQ(s.store.load().record.totalWin, 0);
}

TEST(SavedData, ATemporaryFileThatCannotBeCreatedIsReported) {
  Store s;
  s.store.load();
  // A directory under the temporary name makes opening it for writing fail, so the save stops
  // before the main file is moved and totalWin on disk stays 0.
  std::filesystem::create_directory(s.store.tempPath());  // something in the way
  SavedData r = newRecord(defaultQuickMessages());
  r.totalWin = 5;
  const SaveResult result = s.store.save(r);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
  EXPECT_EQ(s.fileJson()["totalWin"], 0);
}

TEST(SavedData, BadTextFromOutsideIsStoredNotThrown) {
  Store s;
  SavedData r = newRecord(defaultQuickMessages());
  // The byte 0xff cannot occur in UTF-8, and the JSON library's dump throws on such text by
  // default, so the save has to deal with it.
  r.userName = std::string("Bob\xff", 4);  // not UTF-8
  ASSERT_TRUE(s.store.save(r).ok);
  // The file must parse again as the main file. What became of the name is left open here.
  EXPECT_EQ(s.store.load().source, SavedDataStore::Source::File);
}

// Members missing or unusable take the new-record value, one by one.
struct Repair {
  const char* name;
  // JSON text handed straight to the decoder, with no file on disk involved.
  const char* file;
  std::function<void(SavedData&)> expect;  // applied to a new record gives the wanted result
  bool repaired;                           // some member was reported
};

void PrintTo(const Repair& c, std::ostream* os) { *os << c.name; }

class SavedDataRepairs : public ::testing::TestWithParam<Repair> {};

// The expected record is a new one with the case's changes applied, so each case names just the
// members that differ from the defaults, and the comparison covers all the others.
TEST_P(SavedDataRepairs, KeepWhatIsReadable) {
  const Repair& c = GetParam();
  const DecodedRecord d = decodeRecord(json::parse(c.file), defaultQuickMessages());
  SavedData wanted = newRecord(defaultQuickMessages());
  c.expect(wanted);
  EXPECT_EQ(d.record, wanted) << toJson(d.record).dump();
  // A missing member takes its default silently, since older files lack newer members. A member
  // that is there but unusable must be reported.
  EXPECT_EQ(!d.repairs.empty(), c.repaired);
}

// Gives the default messages with some replaced by index. The index is not checked and must be
// below the size of the default list.
std::vector<std::string> msgsWith(std::initializer_list<std::pair<std::size_t, std::string>> changes) {
  auto m = defaultQuickMessages();
  for (const auto& [i, text] : changes) m[i] = text;
  return m;
}

// Counters accept a number with no fraction, so 3.0 gives 3, while 2.5, -4 and the text "12" fall
// back to 0. The counter of 5000000000 does not fit a 32-bit int and falls back as well. Lists are
// repaired entry by entry where they can be, and a value that is no list at all is replaced as a
// whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedDataRepairs,
    ::testing::Values(
        Repair{"EmptyObject", "{}", [](SavedData&) {}, false},
        Repair{"OldFileWithoutNewMembers", R"({"totalWin":12,"totalLose":3})",
               [](SavedData& r) {
                 r.totalWin = 12;
                 r.totalLose = 3;
               },
               false},
        Repair{"CounterAsText", R"({"totalWin":"12","totalLose":5})", [](SavedData& r) { r.totalLose = 5; }, true},
        Repair{"WholeFloat", R"({"totalWin":3.0})", [](SavedData& r) { r.totalWin = 3; }, false},
        Repair{"FractionalCounter", R"({"totalWin":2.5})", [](SavedData&) {}, true},
        Repair{"NegativeCounter", R"({"totalLose":-4})", [](SavedData&) {}, true},
        Repair{"FlagAsText", R"({"isSoundOn":"no","isAdsActive":true})", [](SavedData& r) { r.isAdsActive = true; },
               true},
        Repair{"PurchasesTooShort", R"({"purchasesData":[7]})",
               [](SavedData& r) {
                 // The one entry present is kept and the missing two are filled with 1.
                 r.purchasesData = {7, 1, 1};
               },
               true},
        Repair{"PurchasesNotAList", R"({"purchasesData":"7,2,2"})", [](SavedData&) {}, true},
        // Out of range means damage: the new-record value, never the nearest limit.
        Repair{"PurchasesOutOfRange", R"({"purchasesData":[500,9,0]})", [](SavedData&) {}, true},
        Repair{"StickPastTheLastKeepsUpgrades", R"({"totalWin":0,"purchasesData":[999,2,3]})",
               [](SavedData& r) {
                 // Stick 999 is past the last one, 160, so it falls back to 1, while the levels 2
                 // and 3 are valid and stay.
                 r.purchasesData = {1, 2, 3};
               },
               true},
        Repair{"PurchasesAtTheirLimits", R"({"purchasesData":[160,3,3]})",
               [](SavedData& r) {
                 r.purchasesData = {160, 3, 3};
               },
               false},
        Repair{"CounterPastAnyPlay", R"({"totalWin":5000000000,"totalLose":2})", [](SavedData& r) { r.totalLose = 2; },
               true},
        Repair{"PurchasesBadElement", R"({"purchasesData":[5,"2",3]})",
               [](SavedData& r) {
                 // The text "2" is not converted to a number; that entry alone becomes 1.
                 r.purchasesData = {5, 1, 3};
               },
               true},
        Repair{"MessagesTooShort", R"({"defaultMsgs":["Hi","Yo"]})",
               [](SavedData& r) {
                 r.defaultMsgs = msgsWith({{0, "Hi"}, {1, "Yo"}});
               },
               true},
        Repair{
            "MessageNotText", R"({"defaultMsgs":["Hi",5,"a","b","c","d","e","f","g","h","i"]})",
            [](SavedData& r) { r.defaultMsgs = {"Hi", "Nice shot!!!", "a", "b", "c", "d", "e", "f", "g", "h", "i"}; },
            true},
        Repair{"StageLevels", R"({"stage1":99,"stage2":0,"stage3":7,"stage4":"x"})", [](SavedData& r) { r.stage3 = 7; },
               true},
        Repair{"StageJustPastTheLastLevel", R"({"stage1":16,"stage2":15})", [](SavedData& r) { r.stage2 = 15; }, true},
        Repair{"StarsWithGaps", R"({"stage2Res":[3,null,2]})",
               [](SavedData& r) {
                 // A null is the normal mark for an unrated level, so it is read as 0 without a
                 // repair.
                 r.stage2Res = std::vector<int>{3, 0, 2};
               },
               false},
        Repair{"StarsDamaged", R"({"stage2Res":[3,"x",7,1.5]})",
               [](SavedData& r) {
                 // The text, the 7 and the 1.5 each become 0 and are not removed, because the
                 // position in the list is the level number.
                 r.stage2Res = std::vector<int>{3, 0, 0, 0};
               },
               true},
        Repair{"StarsNotAList", R"({"stage4Res":{"1":3}})", [](SavedData&) {}, true},
        Repair{"NameNotText", R"({"userName":42,"myRealName":"Ann"})", [](SavedData& r) { r.myRealName = "Ann"; },
               true},
        Repair{"PromotionLists", R"({"apps":["icon1.png",3],"appUrl":"x"})",
               [](SavedData& r) {
                 // The bad entry becomes an empty text so that the list keeps its length. appUrl
                 // is no list and stays unset.
                 r.apps = std::vector<std::string>{"icon1.png", ""};
               },
               true},
        Repair{"UnknownMemberKept", R"({"lastSeen":"yesterday"})",
               [](SavedData& r) { r.extra["lastSeen"] = "yesterday"; }, false},
        Repair{"TableAndLevelChosen", R"({"tablePhysics":"pro","botLevel":"hard"})",
               [](SavedData& r) {
                 // Both are chosen from fixed words and compared exactly: "Pro" with a capital is
                 // rejected in the next case.
                 r.tablePhysics = "pro";
                 r.botLevel = "hard";
               },
               false},
        Repair{"TableAndLevelUnknown", R"({"tablePhysics":"Pro","botLevel":3})", [](SavedData&) {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SavedData, TheChoicesAreWrittenOnlyOnceMade) {
  SavedData r = newRecord(defaultQuickMessages());
  EXPECT_FALSE(toJson(r).contains("tablePhysics")) << "an old record stays as it was";
  EXPECT_FALSE(toJson(r).contains("botLevel"));
  r.tablePhysics = "pro";
  r.botLevel = "normal";
  // Written once set, and decoded again below to show that both choices survive the round trip.
  const json j = toJson(r);
  EXPECT_EQ(j["tablePhysics"], "pro");
  EXPECT_EQ(j["botLevel"], "normal");
  EXPECT_EQ(decodeRecord(j, defaultQuickMessages()).record, r);
}

TEST(SavedData, RepairedRecordIsLoggedAndSavedWholeNextTime) {
  Store s;
  writeFile(s.store.filePath(), R"({"totalWin":"lots","purchasesData":[3],"stage1":4})");
  const auto loaded = s.store.load();
  // Repairs do not send the load to the backup: the main file parsed, so its good members are
  // used.
  EXPECT_EQ(loaded.source, SavedDataStore::Source::File);
  EXPECT_TRUE(s.logged("totalWin"));
  EXPECT_TRUE(s.logged("purchasesData"));
  ASSERT_TRUE(s.store.save(loaded.record).ok);
  const json file = s.fileJson();
  // The text "lots" gave 0, the short list was filled up to [3,1,1], and stage1 kept its 4. The
  // save writes the repaired values along with the messages that the old file lacked, so the file
  // is complete again.
  EXPECT_EQ(file["totalWin"], 0);
  EXPECT_EQ(file["purchasesData"], json::parse("[3,1,1]"));
  EXPECT_EQ(file["stage1"], 4);
  EXPECT_EQ(file["defaultMsgs"].size(), 11u);
}

}  // namespace
}  // namespace game
