// Private back-end services for the scale-out tests: a PostgreSQL cluster and
// a redis-server, each on a free loopback port in a temp dir of its own, and
// our server binaries as child processes. A missing binary throws (and so
// fails the test) with the package that provides it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace scaleout {

// A port nobody listened on a moment ago.
uint16_t freePort();

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A child process with its stdout on a pipe.
class Child {
 public:
  explicit Child(std::vector<std::string> args, bool quietStderr = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Next stdout line without its line end; empty on time-out or end of output.
  std::string line(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Everything it prints until it closes its output.
  std::string drain(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits for "listening ADDR:PORT" and returns the port.
  uint16_t listeningPort(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Sends `sig`, waits; the exit code, or -1 if it did not exit normally.
  int stop(int sig);
  bool running();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  bool reaped_ = false;
};

// initdb + postgres, owned by the `postgres` user when we run as root
// (PostgreSQL refuses to run as root).
class PgCluster {
 public:
  PgCluster();
  ~PgCluster();
  uint16_t port() const { return port_; }
  // A fresh empty database; returns its libpq connection string.
  std::string createDatabase(const std::string& name);
  std::string conninfo(const std::string& database) const;
  // Runs fixed SQL as the superuser; throws with PostgreSQL's message.
  void exec(const std::string& database, const std::string& sql);
  // First column of the first row, or "" when there is none.
  std::string scalar(const std::string& database, const std::string& sql);

 private:
  std::vector<std::string> asOwner(std::vector<std::string> args) const;
  TempDir dir_;
  std::filesystem::path data_;
  std::string bin_;
  uint16_t port_ = 0;
  bool started_ = false;
};

// redis-server without persistence; can be killed and started again on the
// same port to stand for an outage.
class RedisServer {
 public:
  RedisServer();
  ~RedisServer();
  uint16_t port() const { return port_; }
  void kill();
  void start();
  // Runs one command through redis-cli; its output.
  std::string cli(const std::vector<std::string>& args);

 private:
  TempDir dir_;
  uint16_t port_ = 0;
  std::unique_ptr<Child> child_;
};

// Path of a binary from our build (POOL_SERVER_BIN_DIR).
std::string serverBinary(const std::string& name);

}  // namespace scaleout
