#pragma once
// The game binary (POOL_BIN, defined by the test target) driven line by line
// through its script pipe, for runs that wait on real servers in wall time:
// each dump comes back as one JSON line. Killed when destroyed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "temp_dir.h"

namespace test_support {

class PoolPipe {
 public:
  // `args` follow the binary's name; stderr goes to `errFile`.
  PoolPipe(const std::vector<std::string>& args, const std::filesystem::path& errFile) : errFile_(errFile) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      if (FILE* f = std::fopen(errFile_.c_str(), "w")) dup2(fileno(f), 2);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      std::vector<std::string> all{POOL_BIN};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(POOL_BIN, argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~PoolPipe() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  PoolPipe(const PoolPipe&) = delete;
  PoolPipe& operator=(const PoolPipe&) = delete;

  void send(const std::string& lines) {
    std::fputs(lines.c_str(), to_);
    std::fflush(to_);
  }
  // Runs the commands, then dumps; a process that ended gives null.
  nlohmann::json dumpAfter(const std::string& lines) {
    send(lines + "dump\n");
    char* buf = nullptr;
    size_t cap = 0;
    const ssize_t n = getline(&buf, &cap, from_);
    nlohmann::json d = n > 0 ? nlohmann::json::parse(std::string(buf, static_cast<size_t>(n))) : nlohmann::json();
    std::free(buf);
    return d;
  }
  std::string errors() const { return readText(errFile_); }
  pid_t pid() const { return pid_; }

 private:
  std::filesystem::path errFile_;
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

}  // namespace test_support
