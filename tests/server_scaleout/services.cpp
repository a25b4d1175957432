/*
 * Runs real PostgreSQL and Redis servers for the tests and finds the built server binaries. Child
 * does the process work: it spawns a program with stdout on a pipe, buffers what it reads and
 * reaps the process. PgCluster uses short-lived Child commands to create, start and stop a cluster
 * that runs on in the background, while RedisServer holds its server as a live Child. Both take a
 * port from freePort and a directory from a TempDir member, which is deleted after the destructor
 * body has stopped the server.
 */
#include "services.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <asio.hpp>

#include <memory>
#include <random>
#include <regex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace scaleout {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The load tests hold a few thousand sockets.
const bool kFileLimitRaised = [] {
  // Runs during static initialisation, so processes spawned later inherit the raised soft limit. A
  // failure is ignored and leaves the old limit in force.
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  return true;
}();

// Runs a command to its end; throws with its output when it fails.
void runToEnd(const std::vector<std::string>& args) {
  Child c(args);
  // Draining comes before waiting: a child that fills the pipe would block on its write and never
  // exit.
  std::string output = c.drain();
  int rc = c.stop(0);
  if (rc != 0) throw std::runtime_error(args[0] + " failed (exit " + std::to_string(rc) + "):\n" + output);
}

std::string requireExecutable(const std::string& path, const std::string& package) {
  if (::access(path.c_str(), X_OK) != 0)
    throw std::runtime_error(path + " is missing: install the Debian package " + package +
                             " (scripts/packages/scaleout.txt lists it)");
  return path;
}

}  // namespace

uint16_t freePort() {
  asio::io_context io;
  // Port 0 lets the system pick one. The acceptor closes on return, so the port is not reserved
  // and should be used soon.
  asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

TempDir::TempDir() {
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("scaleout-test-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

Child::Child(std::vector<std::string> args, bool quietStderr) {
  int out[2];
  // Close-on-exec keeps these descriptors out of other children; a stray copy of the write end
  // would hold back end of output. The dup2 below makes descriptor 1 without that flag, so this
  // child keeps its stdout.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  if (quietStderr) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // These pointers lead into args, which must stay unchanged until the spawn. posix_spawn searches
  // no PATH, so args[0] has to be a path.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  // The destructor does not run when a constructor throws, so the read end is closed here.
  if (rc != 0) {
    ::close(out[0]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + args[0]);
  }
  out_ = out[0];
}

Child::~Child() {
  // A reaped pid may already belong to another process, so it must not be signalled.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) ::close(out_);
}

std::string Child::line(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string s = pending_.substr(0, nl);
      // Text after the newline stays for the next call: "ab\ncd" returns "ab" and keeps "cd".
      pending_.erase(0, nl + 1);
      if (!s.empty() && s.back() == '\r') s.pop_back();
      return s;
    }
    // Recomputed each round, so output arriving in small pieces cannot stretch the total time-out.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    // At end of output, a last line without a newline is still returned.
    if (n <= 0) {
      std::string rest = std::move(pending_);
      pending_.clear();
      return rest;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

std::string Child::drain(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Starts with what line() had read but not handed out, so the two can be mixed without losing
  // text.
  std::string all = std::move(pending_);
  pending_.clear();
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return all;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return all;
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return all;
    all.append(buf, static_cast<std::size_t>(n));
  }
}

uint16_t Child::listeningPort(std::chrono::milliseconds timeout) {
  static const std::regex re("^listening 127\\.0\\.0\\.1:([0-9]+)$");
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::string l =
        line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    std::smatch m;
    if (std::regex_match(l, m, re)) return static_cast<uint16_t>(std::stoi(m[1]));
    // An empty result may also be a blank line or a time-out, so the search ends early only once
    // the child has exited.
    if (l.empty() && !running()) break;
  }
  throw std::runtime_error("the child printed no listening line");
}

bool Child::running() {
  if (reaped_) return false;
  int status = 0;
  // WNOHANG returns 0 while the child runs. Once this reaps it, the exit code is gone and a later
  // stop() returns -1.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    return false;
  }
  return true;
}

int Child::stop(int sig) {
  if (reaped_) return -1;
  // Signal 0 means just wait for a natural exit. The wait has no time limit.
  if (sig) ::kill(pid_, sig);
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped_ = true;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string serverBinary(const std::string& name) {
  return requireExecutable(std::string(POOL_SERVER_BIN_DIR) + "/" + name, "(our build)");
}

PgCluster::PgCluster() {
  bin_ = "/usr/lib/postgresql/15/bin";
  requireExecutable(bin_ + "/initdb", "postgresql-15");
  requireExecutable(bin_ + "/pg_ctl", "postgresql-15");
  data_ = dir_.path() / "data";
  if (::geteuid() == 0) {
    passwd* pw = ::getpwnam("postgres");
    if (!pw) throw std::runtime_error("running as root and there is no postgres user: install postgresql-15");
    // initdb runs as postgres and must be able to create the data directory in here.
    if (::chown(dir_.path().c_str(), pw->pw_uid, pw->pw_gid) != 0)
      throw std::runtime_error("chown of the temp dir failed");
    requireExecutable("/usr/sbin/runuser", "util-linux");
  }
  port_ = freePort();
  runToEnd(asOwner({bin_ + "/initdb", "-D", data_.string(), "-U", "postgres", "-A", "trust", "--no-sync", "-E", "UTF8",
                    "--locale=C"}));
  // The Unix socket goes into the temp dir too. Without fsync a crash may lose data, which is fine
  // for a cluster deleted after use.
  std::string options = "-k " + dir_.path().string() + " -p " + std::to_string(port_) +
                        " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200";
  runToEnd(asOwner({bin_ + "/pg_ctl", "-D", data_.string(), "-l", (dir_.path() / "log").string(), "-o", options, "-w",
                    "-t", "60", "start"}));
  started_ = true;
}

PgCluster::~PgCluster() {
  if (!started_) return;
  try {
    runToEnd(asOwner({bin_ + "/pg_ctl", "-D", data_.string(), "-m", "immediate", "-w", "stop"}));
  } catch (...) {}
}

std::vector<std::string> PgCluster::asOwner(std::vector<std::string> args) const {
  if (::geteuid() != 0) return args;
  // The "--" ends runuser's own options, so that a "-D" further on reaches the wrapped command.
  std::vector<std::string> out{"/usr/sbin/runuser", "-u", "postgres", "--"};
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

std::string PgCluster::conninfo(const std::string& database) const {
  return "host=127.0.0.1 port=" + std::to_string(port_) + " user=postgres dbname=" + database + " connect_timeout=10";
}

void PgCluster::exec(const std::string& database, const std::string& sql) { scalar(database, sql); }

std::string PgCluster::scalar(const std::string& database, const std::string& sql) {
  // Each call opens its own connection, so session state such as SET or a temporary table does not
  // last until the next call.
  std::unique_ptr<PGconn, decltype(&PQfinish)> c(PQconnectdb(conninfo(database).c_str()), &PQfinish);
  if (PQstatus(c.get()) != CONNECTION_OK) throw std::runtime_error(std::string("connect: ") + PQerrorMessage(c.get()));
  std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(c.get(), sql.c_str()), &PQclear);
  auto st = PQresultStatus(r.get());
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw std::runtime_error(sql + ": " + PQerrorMessage(c.get()));
  // An SQL NULL also comes back as "", just like no row.
  if (st == PGRES_TUPLES_OK && PQntuples(r.get()) > 0 && PQnfields(r.get()) > 0) return PQgetvalue(r.get(), 0, 0);
  return {};
}

std::string PgCluster::createDatabase(const std::string& name) {
  // The name goes into the SQL unquoted, so it must be a plain lower-case identifier such as
  // behaviour1.
  exec("postgres", "CREATE DATABASE " + name);
  return conninfo(name);
}

RedisServer::RedisServer() {
  requireExecutable("/usr/bin/redis-server", "redis-server");
  port_ = freePort();
  start();
}

RedisServer::~RedisServer() { kill(); }

void RedisServer::kill() {
  // Waiting for the process to end matters, as start() reuses the same port. A second kill() finds
  // no child and does nothing.
  if (child_) child_->stop(SIGKILL);
  child_.reset();
}

void RedisServer::start() {
  // Call kill() before a restart: the new process is spawned before the assignment drops the old
  // Child, and both would want the port.
  child_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/redis-server", "--port", std::to_string(port_),
                                                            "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
                                                            "--dir", dir_.path().string()});
  // Ready once it accepts a connection (a restart may need the port to free up).
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    std::error_code ec;
    s.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
    if (!ec) return;
    // Ends the wait at once when the server has died, instead of retrying for the full 20 seconds.
    if (!child_->running()) throw std::runtime_error("redis-server exited at start");
    std::this_thread::sleep_for(20ms);
  }
  throw std::runtime_error("redis-server did not start listening");
}

std::string RedisServer::cli(const std::vector<std::string>& args) {
  std::vector<std::string> argv{requireExecutable("/usr/bin/redis-cli", "redis-tools"), "-p", std::to_string(port_)};
  argv.insert(argv.end(), args.begin(), args.end());
  // The temporary Child kills and reaps redis-cli at the end of this statement, even if the drain
  // timed out.
  return Child(argv).drain(10s);
}

}  // namespace scaleout
