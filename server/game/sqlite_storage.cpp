// Every SQL text of the SQLite back end lives in this file.
#include "sqlite_storage.h"

#include <sqlite3.h>

#include "common/log.h"
#include "pairing.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <unordered_map>

namespace server::game {

namespace {

constexpr const char* kCreateSchemaV1 = R"SQL(
CREATE TABLE devices(
  device_id     TEXT PRIMARY KEY,
  plat          TEXT,
  registered_ms INTEGER,
  last_seen_ms  INTEGER,
  name          TEXT UNIQUE,
  sex           TEXT,
  fb            TEXT,
  wins          INTEGER NOT NULL DEFAULT 0,
  losses        INTEGER NOT NULL DEFAULT 0,
  best_score    INTEGER
);
CREATE INDEX devices_by_seen ON devices(last_seen_ms);
CREATE TABLE waiters(
  device_id    TEXT PRIMARY KEY,
  uid          TEXT NOT NULL,
  type         INTEGER NOT NULL,
  since_ms     INTEGER NOT NULL,
  last_seen_ms INTEGER NOT NULL
);
CREATE INDEX waiters_by_type ON waiters(type, since_ms);
-- state: 0 announced, 1 picked up by the waiter's search, 2 abandoned, 3 scored
CREATE TABLE battles(
  id            INTEGER PRIMARY KEY AUTOINCREMENT,
  type          INTEGER NOT NULL,
  host_device   TEXT NOT NULL,
  host_uid      TEXT NOT NULL,
  joiner_device TEXT NOT NULL,
  joiner_uid    TEXT NOT NULL,
  created_ms    INTEGER NOT NULL,
  state         INTEGER NOT NULL DEFAULT 0,
  winner_device TEXT,
  score         INTEGER,
  scored_ms     INTEGER
);
CREATE INDEX battles_by_host ON battles(host_device, created_ms);
CREATE INDEX battles_by_joiner ON battles(joiner_device);
CREATE TABLE push_tokens(
  device_id  TEXT PRIMARY KEY,
  reg_id     TEXT NOT NULL,
  app_name   TEXT,
  updated_ms INTEGER NOT NULL
);
)SQL";

constexpr const char* kBegin = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";
constexpr const char* kSavepoint = "SAVEPOINT one_write";
constexpr const char* kRelease = "RELEASE one_write";
constexpr const char* kRollbackToSavepoint = "ROLLBACK TO one_write";

constexpr const char* kRegister =
    "INSERT INTO devices(device_id, plat, registered_ms, last_seen_ms) VALUES(?1, ?2, ?3, ?3) "
    "ON CONFLICT(device_id) DO UPDATE SET plat = excluded.plat, "
    "registered_ms = coalesce(registered_ms, excluded.registered_ms), "
    "last_seen_ms = max(coalesce(last_seen_ms, 0), excluded.last_seen_ms)";
constexpr const char* kNameOwner = "SELECT device_id FROM devices WHERE name = ?1";
constexpr const char* kSetName =
    "INSERT INTO devices(device_id, name) VALUES(?1, ?2) "
    "ON CONFLICT(device_id) DO UPDATE SET name = excluded.name";
constexpr const char* kSetSex =
    "INSERT INTO devices(device_id, sex) VALUES(?1, ?2) ON CONFLICT(device_id) DO UPDATE SET sex = excluded.sex";
constexpr const char* kSetFb =
    "INSERT INTO devices(device_id, fb) VALUES(?1, ?2) ON CONFLICT(device_id) DO UPDATE SET fb = excluded.fb";
constexpr const char* kPlayerInfo = "SELECT name, sex, fb, wins, losses, best_score FROM devices WHERE device_id = ?1";

constexpr const char* kPurgeWaiters = "DELETE FROM waiters WHERE last_seen_ms < ?1";
constexpr const char* kPendingForHost =
    "SELECT id, host_uid, joiner_device, joiner_uid FROM battles "
    "WHERE host_device = ?1 AND state = 0 AND created_ms >= ?2 ORDER BY id DESC LIMIT 1";
constexpr const char* kSetBattleState = "UPDATE battles SET state = ?2 WHERE id = ?1";
constexpr const char* kDeviceBusySince =
    "SELECT 1 FROM battles WHERE id > ?2 AND (host_device = ?1 OR joiner_device = ?1) "
    "UNION ALL SELECT 1 FROM waiters WHERE device_id = ?1 LIMIT 1";
constexpr const char* kOldestWaiter =
    "SELECT device_id, uid, last_seen_ms FROM waiters "
    "WHERE type = ?1 AND device_id <> ?2 AND uid <> ?3 AND last_seen_ms >= ?4 ORDER BY since_ms, rowid LIMIT 1";
constexpr const char* kDeleteWaiter = "DELETE FROM waiters WHERE device_id = ?1";
constexpr const char* kInsertBattle =
    "INSERT INTO battles(type, host_device, host_uid, joiner_device, joiner_uid, created_ms) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* kOwnWaiter = "SELECT type, since_ms, last_seen_ms FROM waiters WHERE device_id = ?1";
constexpr const char* kUpsertWaiter =
    "INSERT INTO waiters(device_id, uid, type, since_ms, last_seen_ms) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(device_id) DO UPDATE SET uid = excluded.uid, type = excluded.type, "
    "since_ms = excluded.since_ms, last_seen_ms = excluded.last_seen_ms";

constexpr const char* kBattleForScore =
    "SELECT host_device, host_uid, joiner_device, joiner_uid, state FROM battles WHERE id = ?1";
constexpr const char* kScoreBattle =
    "UPDATE battles SET state = 3, winner_device = ?2, score = ?3, scored_ms = ?4 WHERE id = ?1";
constexpr const char* kCountWin =
    "INSERT INTO devices(device_id, wins, best_score) VALUES(?1, 1, ?2) "
    "ON CONFLICT(device_id) DO UPDATE SET wins = wins + 1, best_score = max(coalesce(best_score, ?2), ?2)";
constexpr const char* kCountLoss =
    "INSERT INTO devices(device_id, losses) VALUES(?1, 1) "
    "ON CONFLICT(device_id) DO UPDATE SET losses = losses + 1";
constexpr const char* kTop =
    "SELECT name, best_score, wins, losses FROM devices "
    "WHERE name IS NOT NULL AND best_score IS NOT NULL "
    "ORDER BY best_score DESC, wins DESC, name LIMIT ?1";

constexpr const char* kSavePush =
    "INSERT INTO push_tokens(device_id, reg_id, app_name, updated_ms) VALUES(?1, ?2, ?3, ?4) "
    "ON CONFLICT(device_id) DO UPDATE SET reg_id = excluded.reg_id, app_name = excluded.app_name, "
    "updated_ms = excluded.updated_ms";
constexpr const char* kPushToken = "SELECT reg_id FROM push_tokens WHERE device_id = ?1";
constexpr const char* kSaveSeen =
    "INSERT INTO devices(device_id, last_seen_ms) VALUES(?1, ?2) "
    "ON CONFLICT(device_id) DO UPDATE SET last_seen_ms = max(coalesce(last_seen_ms, 0), excluded.last_seen_ms)";
constexpr const char* kSeenSince = "SELECT device_id, last_seen_ms FROM devices WHERE last_seen_ms >= ?1";

constexpr const char* kCreateVersionTable = "CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)";
constexpr const char* kReadVersion = "SELECT max(version) FROM schema_version";
constexpr const char* kWriteVersion = "INSERT INTO schema_version(version) VALUES(?1)";

constexpr int kWalRestartFrames = 65536;  // pages of 4 KiB: 256 MiB of log
// Above the restart point, so the log file keeps its blocks: appending to a
// file that must grow waits on the file system's journal, which a
// checkpoint's sync of the database file holds for milliseconds.
constexpr int64_t kWalKeepBytes = int64_t{kWalRestartFrames + 4096} * 4096;

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error("sqlite: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

class SqliteConnection {
 public:
  explicit SqliteConnection(const std::string& path) {
    int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw std::runtime_error("sqlite: cannot open " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // The undo copies a savepoint keeps of the pages it changes stay in
    // memory rather than in a temporary file, a system call per page.
    exec("PRAGMA temp_store=MEMORY");
    // SQLite's own default cache is 2 MiB: past it every statement reads
    // pages back through the log index and the file, and a group commit
    // spills its changed pages into the log before it is done. Reads of the
    // database file go through one shared mapping.
    exec("PRAGMA cache_size=-65536");
    exec("PRAGMA mmap_size=1073741824");
  }
  ~SqliteConnection() {
    for (auto& [sql, st] : cache_) sqlite3_finalize(st);
    sqlite3_close(db_);
  }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Fixed SQL only (schema, pragmas); never values from a request.
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(std::string("sqlite: ") + msg);
    }
  }

  sqlite3_stmt* prepared(const char* sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) fail(db_, sql);
    cache_.emplace(sql, st);
    return st;
  }

  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

namespace {

// One use of a cached prepared statement; reset when it goes out of scope.
class Stmt {
 public:
  Stmt(SqliteConnection& c, const char* sql) : db_(c.db()), st_(c.prepared(sql)) {}
  ~Stmt() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& bind(int i, const std::string& v) {
    check(sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Stmt& bind(int i, int64_t v) {
    check(sqlite3_bind_int64(st_, i, v));
    return *this;
  }
  // True while a row is available.
  bool step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, sqlite3_sql(st_));
  }
  void run() {
    while (step()) {}
  }
  bool isNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
  int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }
  std::string text(int col) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string();
  }
  std::optional<std::string> optText(int col) const {
    if (isNull(col)) return std::nullopt;
    return text(col);
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(db_, "bind");
  }
  sqlite3* db_;
  sqlite3_stmt* st_;
};

// BEGIN IMMEDIATE takes the write lock up front, so the reads inside see
// the state the writes will change.
class Transaction {
 public:
  explicit Transaction(SqliteConnection& c) : c_(c) { Stmt(c_, kBegin).run(); }
  ~Transaction() {
    if (!done_) {
      try {
        Stmt(c_, kRollback).run();
      } catch (...) {}
    }
  }
  void commit() {
    Stmt(c_, kCommit).run();
    done_ = true;
  }

 private:
  SqliteConnection& c_;
  bool done_ = false;
};

}  // namespace

// The writes of one call through the interface: its own transaction, or,
// inside a group on the writing thread, a savepoint of the group's
// transaction, so that a failed write undoes itself alone. A call whose
// writes are one statement needs no savepoint (a statement that fails
// leaves nothing behind): it asks for one, with guard(), only before a
// second write; every savepoint is two more statements on the one writer.
class SqliteStorage::WriteScope {
 public:
  explicit WriteScope(SqliteStorage& s) : s_(s), nested_(s.groupThread_ == std::this_thread::get_id()) {
    if (!nested_) {
      lock_ = std::unique_lock<FifoMutex>(s_.writeMutex_);
      Stmt(conn(), kBegin).run();
    }
  }
  ~WriteScope() {
    if (done_ || (nested_ && !savepoint_)) return;
    try {
      if (nested_) {
        Stmt(conn(), kRollbackToSavepoint).run();
        Stmt(conn(), kRelease).run();
      } else {
        Stmt(conn(), kRollback).run();
      }
    } catch (...) {}
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;
  SqliteConnection& conn() { return *s_.writer_; }
  // Before the writes of a call that makes more than one.
  void guard() {
    if (!nested_ || savepoint_) return;
    Stmt(conn(), kSavepoint).run();
    savepoint_ = true;
  }
  void commit() {
    if (!nested_)
      Stmt(conn(), kCommit).run();
    else if (savepoint_)
      Stmt(conn(), kRelease).run();
    done_ = true;
  }

 private:
  SqliteStorage& s_;
  bool nested_;
  bool savepoint_ = false;
  std::unique_lock<FifoMutex> lock_;
  bool done_ = false;
};

// One search's reads and writes, the SQL under the shared pairing policy.
class SqliteStorage::Search final : public pairing::SearchStore {
 public:
  Search(WriteScope& t, SqliteStorage& s) : t_(t), c_(t.conn()), s_(s) {}

  pairing::SearchFacts load(const SearchRequest& req, const pairing::Windows& w) override {
    // Gone waiters are filtered below; deleting them is housekeeping, at
    // most once a second.
    if (s_.purge_.due(req.nowMs)) Stmt(c_, kPurgeWaiters).bind(1, w.liveSinceMs).run();
    pairing::SearchFacts f;
    {
      Stmt q(c_, kNameOwner);
      q.bind(1, req.registeredForm());
      if (q.step()) f.nameOwner = q.text(0);
    }
    {
      Stmt q(c_, kOwnWaiter);
      q.bind(1, req.deviceId);
      if (q.step()) f.own = pairing::OwnWaiter{static_cast<int>(q.integer(0)), q.integer(1), q.integer(2)};
      waiting_ = f.own.has_value();
    }
    {
      Stmt q(c_, kPendingForHost);
      q.bind(1, req.deviceId).bind(2, w.keepSinceMs);
      if (q.step()) f.pending = pairing::Pending{q.integer(0), q.text(1), q.text(2), q.text(3), false};
    }
    if (f.pending) {
      Stmt busy(c_, kDeviceBusySince);
      busy.bind(1, f.pending->joinerDevice).bind(2, f.pending->battleId);
      f.pending->joinerMovedOn = busy.step();
    }
    {
      Stmt q(c_, kOldestWaiter);
      q.bind(1, int64_t{req.queue()}).bind(2, req.deviceId).bind(3, req.uid).bind(4, w.liveSinceMs);
      if (q.step()) f.partner = pairing::Waiter{q.text(0), q.text(1), q.integer(2)};
    }
    return f;
  }

  int64_t apply(const SearchRequest& req, const pairing::SearchPlan& plan) override {
    using A = pairing::SearchPlan::Action;
    // A new waiter's row alone is one statement; anything more may fail halfway.
    if (plan.abandon || plan.action == A::PickUp || plan.action == A::Pair) t_.guard();
    if (plan.abandon) Stmt(c_, kSetBattleState).bind(1, *plan.abandon).bind(2, battle_state::kAbandoned).run();
    switch (plan.action) {
      case A::Refuse:
        return 0;
      case A::PickUp:
        Stmt(c_, kSetBattleState).bind(1, plan.pickUp).bind(2, battle_state::kPickedUp).run();
        if (waiting_) Stmt(c_, kDeleteWaiter).bind(1, req.deviceId).run();
        return plan.pickUp;
      case A::Pair:
        Stmt(c_, kDeleteWaiter).bind(1, plan.partner.deviceId).run();
        // Read under the same lock in load(): there is no row to delete.
        if (waiting_) Stmt(c_, kDeleteWaiter).bind(1, req.deviceId).run();
        Stmt(c_, kInsertBattle)
            .bind(1, int64_t{req.queue()})
            .bind(2, plan.partner.deviceId)
            .bind(3, plan.partner.uid)
            .bind(4, req.deviceId)
            .bind(5, req.uid)
            .bind(6, req.nowMs)
            .run();
        return sqlite3_last_insert_rowid(c_.db());
      case A::Wait:
        Stmt(c_, kUpsertWaiter)
            .bind(1, req.deviceId)
            .bind(2, req.uid)
            .bind(3, int64_t{req.queue()})
            .bind(4, plan.waitSinceMs)
            .bind(5, req.nowMs)
            .run();
        return 0;
    }
    return 0;
  }

  // Searches run one at a time on the one writer: a search sees every
  // waiter there is, and no second look is ever needed.
  bool othersWaiting(const SearchRequest&, const pairing::Windows&) override { return false; }
  pairing::SettleFacts loadSettle(const SearchRequest&, const pairing::Windows&) override { return {}; }
  void release() override {}

 private:
  WriteScope& t_;
  SqliteConnection& c_;
  SqliteStorage& s_;
  bool waiting_ = false;  // load() found this device's waiter row
};

class SqliteStorage::Reader {
 public:
  Reader(SqliteStorage& s, std::unique_ptr<SqliteConnection> c) : s_(s), c_(std::move(c)) {}
  ~Reader() {
    if (c_) s_.releaseReader(std::move(c_));
  }
  Reader(Reader&& o) noexcept : s_(o.s_), c_(std::move(o.c_)) {}
  SqliteConnection& operator*() { return *c_; }

 private:
  SqliteStorage& s_;
  std::unique_ptr<SqliteConnection> c_;
};

SqliteStorage::SqliteStorage(const std::string& dataDir) {
  std::filesystem::create_directories(dataDir);
  path_ = (std::filesystem::path(dataDir) / "game.sqlite3").string();
  writer_ = std::make_unique<SqliteConnection>(path_);
  auto& c = *writer_;
  c.exec(kCreateVersionTable);
  int64_t version = 0;
  {
    Stmt q(c, kReadVersion);
    if (q.step() && !q.isNull(0)) version = q.integer(0);
  }
  if (version > kSchemaVersion)
    throw std::runtime_error("sqlite: " + path_ + " has schema version " + std::to_string(version) +
                             ", newer than this server's " + std::to_string(kSchemaVersion));
  if (version < 1) {
    Transaction t(c);
    c.exec(kCreateSchemaV1);
    Stmt(c, kWriteVersion).bind(1, int64_t{1}).run();
    t.commit();
  }
  // Later versions: one `if (version < N)` block each, in order.

  c.exec("PRAGMA wal_autocheckpoint=0");
  c.exec(("PRAGMA journal_size_limit=" + std::to_string(kWalKeepBytes)).c_str());
  checkpointer_ = std::make_unique<SqliteConnection>(path_);
  // A restart waits for the readers still in the old log while the writes
  // are held off: briefly, or not this round (the next one tries again).
  sqlite3_busy_timeout(checkpointer_->db(), 10);
  const char* t = std::getenv("POOL_WRITE_TIMELINE");
  timeline_ = t && *t && std::string_view(t) != "0";
  checkpointThread_ = std::thread([this] { checkpointLoop(); });
}

SqliteStorage::~SqliteStorage() {
  {
    std::lock_guard lock(checkpointMutex_);
    stopping_ = true;
  }
  checkpointWake_.notify_all();
  checkpointThread_.join();
  if (timeline_ && !restartHoldUs_.empty()) {
    auto worst = [](std::vector<int64_t>& v) {
      std::sort(v.begin(), v.end());
      return std::to_string(v[v.size() / 2]) + "/" + std::to_string(v.back());
    };
    server::log::info("game", "log restarts: ", restartHoldUs_.size(), ", waiting for the writes p50/max ",
                      worst(restartWaitUs_), " us, holding them off p50/max ", worst(restartHoldUs_), " us");
  }
}

void SqliteStorage::checkpointLoop() {
  std::unique_lock lock(checkpointMutex_);
  while (!stopping_) {
    checkpointWake_.wait_for(lock, std::chrono::milliseconds(250));
    if (stopping_) break;
    lock.unlock();
    // PASSIVE never waits for the writer or the readers; what it can't copy
    // now is copied next time.
    int frames = 0, copied = 0;
    sqlite3_wal_checkpoint_v2(checkpointer_->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
    // Under a steady stream of writes a passive checkpoint never catches up
    // with the end of the log, so the log would only grow. Past a bound it
    // is restarted here, right after a passive round, with the writes held
    // off: only what they added during that round is left to copy and sync.
    // (A restart from the writer's own commit waited for a passive round in
    // progress and then copied and synced the rest: 20-40 ms with every
    // write held up behind it.)
    if (frames >= kWalRestartFrames) {
      auto t0 = std::chrono::steady_clock::now();
      std::lock_guard writes(writeMutex_);
      auto t1 = std::chrono::steady_clock::now();
      sqlite3_wal_checkpoint_v2(checkpointer_->db(), nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
      if (timeline_) {
        auto us = [](auto d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); };
        restartWaitUs_.push_back(us(t1 - t0));
        restartHoldUs_.push_back(us(std::chrono::steady_clock::now() - t1));
      }
    }
    lock.lock();
  }
}

Storage::WritePlan SqliteStorage::writePlan() const { return WritePlan{1, 256}; }

void SqliteStorage::group(const std::function<void()>& body) {
  std::lock_guard lock(writeMutex_);
  Transaction t(*writer_);
  groupThread_ = std::this_thread::get_id();
  try {
    body();
  } catch (...) {
    groupThread_ = std::thread::id();
    throw;
  }
  groupThread_ = std::thread::id();
  t.commit();
}

SqliteStorage::Reader SqliteStorage::acquireReader() {
  {
    std::lock_guard lock(poolMutex_);
    if (!readers_.empty()) {
      auto c = std::move(readers_.back());
      readers_.pop_back();
      return Reader(*this, std::move(c));
    }
  }
  return Reader(*this, std::make_unique<SqliteConnection>(path_));
}

void SqliteStorage::releaseReader(std::unique_ptr<SqliteConnection> c) {
  std::lock_guard lock(poolMutex_);
  if (readers_.size() < 64) readers_.push_back(std::move(c));
}

void SqliteStorage::registerDevice(const std::string& deviceId, const std::string& plat, int64_t nowMs) {
  WriteScope t(*this);
  Stmt(t.conn(), kRegister).bind(1, deviceId).bind(2, plat).bind(3, nowMs).run();
  t.commit();
}

NameClaim SqliteStorage::claimName(const std::string& deviceId, const std::string& name) {
  WriteScope t(*this);
  auto& c = t.conn();
  {
    Stmt q(c, kNameOwner);
    q.bind(1, name);
    if (q.step() && q.text(0) != deviceId) return NameClaim::Taken;
  }
  Stmt(c, kSetName).bind(1, deviceId).bind(2, name).run();
  t.commit();
  return NameClaim::Ok;
}

std::optional<std::string> SqliteStorage::nameOwner(const std::string& name) {
  auto r = acquireReader();
  Stmt q(*r, kNameOwner);
  q.bind(1, name);
  if (q.step()) return q.text(0);
  return std::nullopt;
}

void SqliteStorage::setSex(const std::string& deviceId, const std::string& sex) {
  WriteScope t(*this);
  Stmt(t.conn(), kSetSex).bind(1, deviceId).bind(2, sex).run();
  t.commit();
}

void SqliteStorage::setFacebook(const std::string& deviceId, const std::string& page) {
  WriteScope t(*this);
  Stmt(t.conn(), kSetFb).bind(1, deviceId).bind(2, page).run();
  t.commit();
}

PlayerInfo SqliteStorage::playerInfo(const std::string& deviceId) {
  auto r = acquireReader();
  Stmt q(*r, kPlayerInfo);
  q.bind(1, deviceId);
  PlayerInfo info;
  if (q.step()) {
    info.uid = q.optText(0);
    info.sex = q.optText(1);
    info.fb = q.optText(2);
    info.wins = q.integer(3);
    info.losses = q.integer(4);
    if (!q.isNull(5)) info.bestScore = q.integer(5);
  }
  return info;
}

SearchResult SqliteStorage::search(const SearchRequest& req, const PairingPolicy& policy) {
  WriteScope t(*this);
  Search store(t, *this);
  SearchResult r = pairing::search(store, req, policy);
  if (r.kind != SearchResult::Kind::Refused) t.commit();
  return r;
}

ScoreOutcome SqliteStorage::submitScore(const std::string& deviceId, const std::string& uid, int64_t battleId,
                                        int64_t score, int64_t nowMs) {
  WriteScope t(*this);
  auto& c = t.conn();
  std::string loser;
  {
    Stmt q(c, kBattleForScore);
    q.bind(1, battleId);
    if (!q.step()) return ScoreOutcome::UnknownBattle;
    std::string hostDev = q.text(0), hostUid = q.text(1), joinDev = q.text(2), joinUid = q.text(3);
    if (deviceId == hostDev && uid == hostUid)
      loser = joinDev;
    else if (deviceId == joinDev && uid == joinUid)
      loser = hostDev;
    else
      return ScoreOutcome::NotInBattle;
    if (q.integer(4) == battle_state::kScored) return ScoreOutcome::AlreadyScored;
  }
  t.guard();
  Stmt(c, kScoreBattle).bind(1, battleId).bind(2, deviceId).bind(3, score).bind(4, nowMs).run();
  Stmt(c, kCountWin).bind(1, deviceId).bind(2, score).run();
  Stmt(c, kCountLoss).bind(1, loser).run();
  t.commit();
  return ScoreOutcome::Ok;
}

std::vector<TopEntry> SqliteStorage::topScores(int n) {
  auto r = acquireReader();
  Stmt q(*r, kTop);
  q.bind(1, int64_t{n});
  std::vector<TopEntry> out;
  while (q.step()) out.push_back({q.text(0), q.integer(1), q.integer(2), q.integer(3)});
  return out;
}

void SqliteStorage::savePushToken(const std::string& deviceId, const std::string& regId, const std::string& appName,
                                  int64_t nowMs) {
  WriteScope t(*this);
  Stmt(t.conn(), kSavePush).bind(1, deviceId).bind(2, regId).bind(3, appName).bind(4, nowMs).run();
  t.commit();
}

std::optional<std::string> SqliteStorage::pushToken(const std::string& deviceId) {
  auto r = acquireReader();
  Stmt q(*r, kPushToken);
  q.bind(1, deviceId);
  if (q.step()) return q.text(0);
  return std::nullopt;
}

void SqliteStorage::saveLastSeen(const std::vector<std::pair<std::string, int64_t>>& seen) {
  // Small transactions: a long one would hold searches up behind it.
  constexpr std::size_t kBatch = 64;
  for (std::size_t start = 0; start < seen.size(); start += kBatch) {
    WriteScope t(*this);
    t.guard();
    auto& c = t.conn();
    for (std::size_t i = start; i < std::min(seen.size(), start + kBatch); ++i)
      Stmt(c, kSaveSeen).bind(1, seen[i].first).bind(2, seen[i].second).run();
    t.commit();
  }
}

std::vector<std::pair<std::string, int64_t>> SqliteStorage::devicesSeenSince(int64_t sinceMs) {
  auto r = acquireReader();
  Stmt q(*r, kSeenSince);
  q.bind(1, sinceMs);
  std::vector<std::pair<std::string, int64_t>> out;
  while (q.step()) out.emplace_back(q.text(0), q.integer(1));
  return out;
}

}  // namespace server::game
