// The server binaries as scripts start them: listening line, answers, clean stop.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "test_support.h"

extern char** environ;

using namespace testsupport;

namespace {

class Child {
 public:
  explicit Child(std::vector<std::string> args) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ), 0) << args[0];
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    out_ = fdopen(out[0], "r");
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_) fclose(out_);
  }
  // Next stdout line, without its line end; empty at end of output.
  std::string line() {
    char buf[512];
    if (!fgets(buf, sizeof buf, out_)) return {};
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  // Sends `sig` and returns the exit status (-1 if it did not exit normally).
  int stop(int sig) {
    kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  bool reaped_ = false;
};

uint16_t portOf(const std::string& listening) {
  std::smatch m;
  static const std::regex re("^listening 127\\.0\\.0\\.1:([0-9]+)$");
  if (!std::regex_match(listening, m, re)) return 0;
  return static_cast<uint16_t>(std::stoi(m[1]));
}

TEST(Binary, GameServerPrintsItsPortServesAndStopsOnSigterm) {
  TempDir dir;
  Child c({std::string(POOL_SERVER_BIN_DIR) + "/pool-game-server", "--listen", "127.0.0.1:0", "--data-dir",
           dir.path().string()});
  std::string first = c.line();
  uint16_t port = portOf(first);
  ASSERT_NE(port, 0) << first;
  EXPECT_EQ(request(port, "/api/reg.php?device_id=bin&plat=android").body, "ok");
  EXPECT_EQ(request(port, "/api/online_num.php?device_id=bin").body, "1");
  EXPECT_EQ(c.stop(SIGTERM), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "game.sqlite3"));
}

TEST(Binary, GameServerKeepsItsDataAcrossRestarts) {
  TempDir dir;
  for (int round = 0; round < 2; ++round) {
    Child c({std::string(POOL_SERVER_BIN_DIR) + "/pool-game-server", "--listen", "127.0.0.1:0", "--data-dir",
             dir.path().string()});
    uint16_t port = portOf(c.line());
    ASSERT_NE(port, 0);
    if (round == 0) {
      EXPECT_EQ(request(port, "/api/account.php?device_id=d1&uid=Keeper").body, "ok");
    } else {
      EXPECT_EQ(request(port, "/api/get_info.php?device_id=d1").json().at("uid"), "Keeper");
      EXPECT_EQ(request(port, "/api/online_num.php?device_id=d2").body, "2");  // d1 seen before the restart
    }
    EXPECT_EQ(c.stop(SIGINT), 0);
  }
}

}  // namespace
