// The SQLite back end's own duties: schema versioning and durability.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "sqlite_storage.h"
#include "test_support.h"

using namespace testsupport;

namespace {

// Reads the file through a connection of its own, so the check does not rest on what the storage
// reports about itself. A query that yields no row gives -1; an empty table still yields one row,
// whose NULL max reads as 0.
int64_t schemaVersion(const std::filesystem::path& db) {
  sqlite3* h = nullptr;
  EXPECT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(h, "SELECT max(version) FROM schema_version", -1, &st, nullptr), SQLITE_OK);
  int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  sqlite3_close(h);
  return v;
}

TEST(SqliteStorage, CreatesItsSchemaOnceAndKeepsDataAcrossOpens) {
  TempDir dir;
  {
    // The enclosing scope destroys this instance, so the checks after it see what reached the file
    // and not something held in memory.
    server::game::SqliteStorage s(dir.path().string());
    EXPECT_EQ(s.claimName("d1", "Ann"), server::game::NameClaim::Ok);
    s.setSex("d1", "female");
  }
  EXPECT_EQ(schemaVersion(dir.path() / "game.sqlite3"), server::game::SqliteStorage::kSchemaVersion);
  server::game::SqliteStorage again(dir.path().string());
  auto info = again.playerInfo("d1");
  EXPECT_EQ(info.uid, "Ann");
  EXPECT_EQ(info.sex, "female");
  // The claim by another device shows that the ownership of the name survived too, not just the
  // profile of d1.
  EXPECT_EQ(again.claimName("d2", "Ann"), server::game::NameClaim::Taken);
  EXPECT_EQ(schemaVersion(dir.path() / "game.sqlite3"), server::game::SqliteStorage::kSchemaVersion);
}

TEST(SqliteStorage, RefusesADatabaseFromANewerServer) {
  TempDir dir;
  { server::game::SqliteStorage s(dir.path().string()); }
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "game.sqlite3").c_str(), &h), SQLITE_OK);
  // Adding a row is enough to make max(version) 99, while the tables themselves stay as this
  // server created them. The test needs kSchemaVersion to be below 99.
  ASSERT_EQ(sqlite3_exec(h, "INSERT INTO schema_version(version) VALUES(99)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(h);
  try {
    server::game::SqliteStorage s(dir.path().string());
    FAIL() << "opened a database of schema version 99";
  } catch (const std::runtime_error& e) {
    // The constructor could throw a runtime_error for other reasons, so the text must name the
    // cause.
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
}

TEST(SqliteStorage, AGroupCommitsItsWritesTogetherAndAFailedOneAlone) {
  TempDir dir;
  server::game::SqliteStorage s(dir.path().string());
  ASSERT_EQ(s.claimName("d0", "Held"), server::game::NameClaim::Ok);
  {
    // Any write of device "boom" fails, after the statements before it ran.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "game.sqlite3").c_str(), &h), SQLITE_OK);
    // A trigger is part of the database file, so it also fires for the connection the storage
    // already has open. RAISE(ABORT) undoes just the failing statement and leaves the transaction
    // open, so taking back earlier statements of the same write is up to the storage.
    ASSERT_EQ(sqlite3_exec(h,
                           "CREATE TRIGGER boom BEFORE INSERT ON devices WHEN NEW.device_id = 'boom' "
                           "BEGIN SELECT RAISE(ABORT, 'boom'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
  }
  s.group([&] {
    s.setSex("d1", "female");
    // The exception is caught inside the callback. The group therefore carries on and commits, and
    // the writes on both sides of the failure must persist.
    EXPECT_THROW(s.saveLastSeen({{"d2", 5}, {"boom", 6}}), std::runtime_error);
    // A refused name is a return value and not an exception, and it must not disturb the group:
    // the same device claims another name right after it.
    EXPECT_EQ(s.claimName("d4", "Held"), server::game::NameClaim::Taken);
    EXPECT_EQ(s.claimName("d4", "Dee"), server::game::NameClaim::Ok);
  });
  EXPECT_EQ(s.playerInfo("d1").sex, "female");
  EXPECT_EQ(s.playerInfo("d4").uid, "Dee");
  EXPECT_EQ(s.nameOwner("Held"), "d0");
  // Had the row of d2 stayed, its time 5 would be found by a search from 0.
  EXPECT_TRUE(s.devicesSeenSince(0).empty()) << "the failed write's first row stayed";

  // A group that never reaches its commit leaves nothing behind.
  EXPECT_THROW(s.group([&] {
    // This write succeeds by itself; it has to vanish because the exception leaves the callback.
    s.setSex("d5", "male");
    throw std::runtime_error("gone before the commit");
  }),
               std::runtime_error);
  EXPECT_EQ(s.playerInfo("d5").sex, std::nullopt);
  s.setSex("d6", "male");  // and the storage writes on afterwards
  EXPECT_EQ(s.playerInfo("d6").sex, "male");
}

// Inside a group, a write of one statement runs bare and a write of several
// under a savepoint; either way a failure takes back that write alone.
TEST(SqliteStorage, AWriteThatFailsHalfwayInAGroupTakesBackItsOwnStatementsOnly) {
  TempDir dir;
  server::game::SqliteStorage s(dir.path().string());
  server::game::PairingPolicy policy{60, 2000, 20};
  // Device, name and time are the only things that differ between searches; the rest is fixed so
  // that it cannot keep two players apart.
  auto search = [&](const std::string& dev, const std::string& uid, int64_t at) {
    return s.search(server::game::SearchRequest{dev, uid, 8, at, {}}, policy);
  };
  // Ann starts waiting before the group opens, so her row is already committed when the failing
  // pairing deletes it.
  ASSERT_EQ(search("d1", "Ann", 1000).kind, server::game::SearchResult::Kind::Waiting);
  {
    // A pairing with the joiner "boom" fails at its battle, after the waiter's row was deleted.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "game.sqlite3").c_str(), &h), SQLITE_OK);
    // The first trigger breaks a pairing partway through, the second breaks the single insert
    // behind setSex, so both kinds of write fail within one group.
    ASSERT_EQ(sqlite3_exec(h,
                           "CREATE TRIGGER boom_battle BEFORE INSERT ON battles WHEN NEW.joiner_device = 'boom' "
                           "BEGIN SELECT RAISE(ABORT, 'boom'); END;"
                           "CREATE TRIGGER boom_device BEFORE INSERT ON devices WHEN NEW.device_id = 'boom' "
                           "BEGIN SELECT RAISE(ABORT, 'boom'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
  }
  server::game::SearchResult joined;
  s.group([&] {
    s.setSex("d2", "female");
    // If the deletion of Ann's row were not taken back here, the search by d3 below would find
    // nobody and come back as Waiting.
    EXPECT_THROW(search("boom", "Bob", 2000), std::runtime_error);
    EXPECT_THROW(s.setSex("boom", "male"), std::runtime_error);
    joined = search("d3", "Cy", 2000);  // Ann is still there to pair with
  });
  ASSERT_EQ(joined.kind, server::game::SearchResult::Kind::Paired);
  EXPECT_EQ(joined.hostUid, "Ann");
  EXPECT_EQ(s.playerInfo("d2").sex, "female");
  EXPECT_EQ(s.playerInfo("boom").sex, std::nullopt);
  // The pairing was committed with the group: Ann's next search picks it up.
  auto back = search("d1", "Ann", 3000);
  ASSERT_EQ(back.kind, server::game::SearchResult::Kind::Paired);
  // The flag together with the equal battle id shows that Ann received the battle d3 had created,
  // and not a new one.
  EXPECT_TRUE(back.retrieved);
  EXPECT_EQ(back.battleId, joined.battleId);
}

TEST(SqliteStorage, UsesTheWriteAheadLog) {
  TempDir dir;
  server::game::SqliteStorage s(dir.path().string());
  sqlite3* h = nullptr;
  // Write-ahead logging is recorded in the database file, so a second connection reports the mode
  // the storage has set.
  ASSERT_EQ(sqlite3_open((dir.path() / "game.sqlite3").c_str(), &h), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(h, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // The text belongs to the statement, so it is compared before the statement is finalized.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  sqlite3_close(h);
}

}  // namespace
