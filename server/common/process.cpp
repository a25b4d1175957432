/*
 * Adjusts the process's descriptor limit and signal handling, and finds data folders relative to
 * the running binary.
 */
#include "common/process.h"

#include <pthread.h>
#include <sys/resource.h>

#include <filesystem>

namespace server {

void raiseFileLimit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
}

sigset_t blockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  return stopSignals;
}

std::string installedOr(const std::string& sub, const std::string& builtIn) {
  std::error_code ec;
  // The error_code form doesn't throw, so a system without this link falls back to builtIn.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return builtIn;
  const std::filesystem::path installed = exe.parent_path() / ".." / "share" / "pool-server" / sub;
  if (!std::filesystem::is_directory(installed, ec)) return builtIn;
  // Resolves the "..": a binary in /opt/bin gives /opt/share/pool-server/<sub>.
  return std::filesystem::weakly_canonical(installed, ec).string();
}

}  // namespace server
