#pragma once
// Runs of the game binary (POOL_BIN, defined by the test target) headless
// through the automation driver: every stdout line is one JSON dump.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "temp_dir.h"

namespace test_support {

struct PoolRun {
  int exitCode = -1;  // -1 when the binary did not exit normally
  std::vector<nlohmann::json> dumps;
  std::string err;
  std::string command;  // the shell line that ran it, for failure messages
};

// `script` is the script file; `args` are appended to the command line as
// they are. Output and errors go to out.txt / err.txt in `workDir`.
inline PoolRun runPool(const std::filesystem::path& workDir, const std::filesystem::path& script,
                       const std::string& args) {
  const std::filesystem::path out = workDir / "out.txt", err = workDir / "err.txt";
  PoolRun r;
  r.command = std::string("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \"") + POOL_BIN + "\" --headless --script \"" +
              script.string() + "\" " + args + " >\"" + out.string() + "\" 2>\"" + err.string() + "\" </dev/null";
  const int rc = std::system(r.command.c_str());
  r.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::ifstream o(out);
  for (std::string line; std::getline(o, line);) r.dumps.push_back(nlohmann::json::parse(line));
  r.err = readText(err);
  return r;
}

}  // namespace test_support
