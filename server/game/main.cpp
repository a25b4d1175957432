// pool-game-server [--config FILE] [--listen ADDR:PORT] [--data-dir DIR]
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "common/log.h"
#include "common/process.h"
#include "game_server.h"

namespace {

constexpr const char* kSynopsis = "usage: pool-game-server [--config FILE] [--listen ADDR:PORT] [--data-dir DIR]\n";

void usage() { std::cerr << kSynopsis; }

void help() {
  std::cout << kSynopsis
            << "  --config FILE       settings (default: ../share/pool-server/config/game.json beside the binary,\n"
               "                      else the source tree's server/config/game.json)\n"
               "  --listen ADDR:PORT  where to listen, over the file's \"listen\"\n"
               "  --data-dir DIR      where the SQLite database lives, over the file's \"dataDir\"\n"
               "  --help, -h          print this and stop\n"
               "Prints \"listening ADDR:PORT\" once bound; stops cleanly on SIGTERM or SIGINT.\n";
}

}  // namespace

// Command-line values win over the settings file, which wins over built-in defaults. Exits with 0
// after help or a clean stop, 1 when set-up or running throws, 2 on bad usage.
int main(int argc, char** argv) {
  std::string configPath, listen, dataDir;
  // A pass of its own, so help wins wherever it stands: "--bogus --help" prints help and returns 0
  // rather than failing on the first option.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      help();
      return 0;
    }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      // A value is never an option: "--config --listen" is a missing file name.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).substr(0, 2) == "--") {
        usage();
        std::exit(2);
      }
      // Advances the outer loop's index too, so the value isn't read as an option: with
      // "--data-dir d", i goes from 1 to 2 and the loop resumes at 3.
      out = argv[++i];
    };
    if (a == "--config")
      value(configPath);
    else if (a == "--listen")
      value(listen);
    else if (a == "--data-dir")
      value(dataDir);
    else {
      usage();
      return 2;
    }
  }
  try {
    if (configPath.empty()) {
      auto builtIn = std::filesystem::path(server::installedOr("config", POOL_SERVER_CONFIG_DIR)) / "game.json";
      // A missing built-in file is no error: configPath stays empty and the defaults apply. A path
      // given by --config goes to loadGameConfig without this check.
      if (std::filesystem::exists(builtIn)) configPath = builtIn.string();
    }
    server::game::GameServerConfig config =
        configPath.empty() ? server::game::GameServerConfig{} : server::game::loadGameConfig(configPath);
    if (!listen.empty()) server::game::parseHostPort(listen, config.listenHost, config.listenPort);
    if (!dataDir.empty()) config.dataDir = dataDir;

    server::raiseFileLimit();
    // Done before the server starts, because new threads inherit the signal mask; a stop signal
    // then stays pending for sigwait below instead of interrupting some other thread.
    const sigset_t stopSignals = server::blockStopSignals();

    server::game::GameServer server(config);
    server.start();
    // endl flushes, so a process waiting on a pipe for this line sees it at once.
    std::cout << "listening " << server.listenAddress() << std::endl;
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server::log::info("game", "signal ", sig, ": shutting down");
    server.stop();
  } catch (const std::exception& e) {
    server::log::error("game", e.what());
    return 1;
  }
  return 0;
}
