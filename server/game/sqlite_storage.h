// SQLite back end of Storage: one file in the data directory, WAL journal,
// prepared statements only. Writes go through one connection under a mutex
// (SQLite has one writer anyway; serialising in-process avoids busy waits),
// reads use a small pool of connections that run beside the writer.
//
// Group commit: the server hands its queued writes to group(), which runs
// them in one transaction, each under a savepoint, and commits once; a
// commit's cost (the log append, the write lock) is shared by the group.
// synchronous=NORMAL in WAL mode: a commit is in the log file (the kernel's
// page cache) before any write of it is answered, so a killed process loses
// no answered write; an operating system crash or a power cut can lose the
// writes since the last checkpoint synced the log, which a sync per commit
// (milliseconds on this class of disk) would avoid at many times the latency.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "pairing.h"
#include "storage.h"

struct sqlite3;

namespace server::game {

class SqliteConnection;

// A mutex that serves waiters in arrival order. Writes come from more than
// one thread (the server's writer and its last-seen flush, or any caller of
// the interface); std::mutex lets a thread that just released it take it
// again at once, so under a stream of writes one could starve the others.
class FifoMutex {
 public:
  void lock() {
    std::unique_lock l(m_);
    uint64_t mine = next_++;
    cv_.wait(l, [&] { return serving_ == mine; });
  }
  void unlock() {
    {
      std::lock_guard l(m_);
      ++serving_;
    }
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t next_ = 0;
  uint64_t serving_ = 0;
};

class SqliteStorage final : public Storage {
 public:
  // Opens (creating or migrating) DIR/game.sqlite3. Throws std::runtime_error.
  explicit SqliteStorage(const std::string& dataDir);
  ~SqliteStorage() override;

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
  WritePlan writePlan() const override;
  void group(const std::function<void()>& body) override;

  const std::string& path() const { return path_; }

 private:
  class Reader;
  class WriteScope;
  class Search;
  Reader acquireReader();
  void releaseReader(std::unique_ptr<SqliteConnection> c);

  std::string path_;
  FifoMutex writeMutex_;
  std::unique_ptr<SqliteConnection> writer_;
  // The thread inside group(), whose writes nest in the group's transaction.
  std::atomic<std::thread::id> groupThread_{};
  pairing::PurgeClock purge_;
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<SqliteConnection>> readers_;

  // Checkpoints run here rather than inside a commit: a checkpoint syncs the
  // database file, and a commit that did it would hold every writer up.
  void checkpointLoop();
  std::unique_ptr<SqliteConnection> checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool stopping_ = false;
  std::thread checkpointThread_;
  // With POOL_WRITE_TIMELINE set: how long each log restart held the writes off.
  bool timeline_ = false;
  std::vector<int64_t> restartWaitUs_, restartHoldUs_;
};

}  // namespace server::game
