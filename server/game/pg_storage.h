// PostgreSQL back end of Storage, for several game servers sharing one
// database. Every statement is sent with its values as parameters, never
// pasted into the SQL text. Pairing is made atomic across processes by
// locks inside one transaction (an advisory lock on the searcher's device,
// FOR UPDATE on its own waiter row, FOR UPDATE SKIP LOCKED on the waiter it
// takes), so two servers never hand
// out one waiter twice and searches never wait on each other's candidates;
// nothing makes all searches of a type take turns. Two searches that found
// nobody at once would both wait, so a new waiter takes a second look once
// committed and joins the waiter queued before it, if any.
//
// Writes run on three quarters of the pool's connections at once, each in
// its own transaction; a search costs two round trips (reads with the BEGIN,
// writes with the COMMIT, in libpq's pipeline mode), a new waiter two more.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pairing.h"
#include "storage.h"

namespace server::game {

class PgConnection;

class PgStorage final : public Storage {
 public:
  // Connects with a libpq connection string ("host=... port=... dbname=...";
  // a password belongs in PGPASSWORD or ~/.pgpass rather than here) and
  // creates or migrates the schema. Throws std::runtime_error.
  PgStorage(const std::string& conninfo, int poolSize);
  ~PgStorage() override;

  static constexpr int kSchemaVersion = 1;

  void registerDevice(const std::string& deviceId, const std::string& plat, int64_t nowMs) override;
  NameClaim claimName(const std::string& deviceId, const std::string& name) override;
  std::optional<std::string> nameOwner(const std::string& name) override;
  void setSex(const std::string& deviceId, const std::string& sex) override;
  void setFacebook(const std::string& deviceId, const std::string& page) override;
  PlayerInfo playerInfo(const std::string& deviceId) override;
  SearchResult search(const SearchRequest& req, const PairingPolicy& policy) override;
  ScoreOutcome submitScore(const std::string& deviceId, const std::string& uid, int64_t battleId, int64_t score,
                           int64_t nowMs) override;
  std::vector<TopEntry> topScores(int n) override;
  void savePushToken(const std::string& deviceId, const std::string& regId, const std::string& appName,
                     int64_t nowMs) override;
  std::optional<std::string> pushToken(const std::string& deviceId) override;
  void saveLastSeen(const std::vector<std::pair<std::string, int64_t>>& seen) override;
  std::vector<std::pair<std::string, int64_t>> devicesSeenSince(int64_t sinceMs) override;
  // A quarter of the pool is left to the reads, which run on the serving
  // loops and would stall them waiting for a connection.
  WritePlan writePlan() const override {
    int pool = static_cast<int>(poolSize_);
    return WritePlan{std::max(1, pool - std::max(1, pool / 4)), 1};
  }

 private:
  class Lease;
  Lease acquire();
  void release(std::unique_ptr<PgConnection> c);

  std::string conninfo_;
  std::size_t poolSize_;
  std::mutex poolMutex_;
  std::condition_variable poolWake_;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  std::size_t open_ = 0;
  pairing::PurgeClock purge_;

  // Every search deletes or rewrites waiter rows, and autovacuum comes by
  // about once a minute: meanwhile the waiters' index fills with entries of
  // deleted rows, which every look for the oldest waiter walks past (it
  // visited 11,000 of them, 0.5 ms, at 6,000 searches a second). So the
  // table is vacuumed from here, a tenth of a second after searches changed it.
  void sweepLoop();
  std::atomic<int64_t> searchesSinceSweep_{0};
  std::mutex sweepMutex_;
  std::condition_variable sweepWake_;
  bool stopping_ = false;
  std::thread sweeper_;
};

}  // namespace server::game
