// pool-game-server [--config FILE] [--listen ADDR:PORT] [--data-dir DIR]
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "common/log.h"
#include "game_server.h"

namespace {

void usage() {
  std::cerr << "usage: pool-game-server [--config FILE] [--listen ADDR:PORT] [--data-dir DIR]\n";
}

// Many keep-alive clients need more descriptors than the usual soft limit.
void raiseFileLimit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string configPath, listen, dataDir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      out = argv[++i];
    };
    if (a == "--config") value(configPath);
    else if (a == "--listen") value(listen);
    else if (a == "--data-dir") value(dataDir);
    else {
      usage();
      return 2;
    }
  }
  try {
    if (configPath.empty()) {
      auto builtIn = std::filesystem::path(POOL_SERVER_CONFIG_DIR) / "game.json";
      if (std::filesystem::exists(builtIn)) configPath = builtIn.string();
    }
    game::GameServerConfig config = configPath.empty() ? game::GameServerConfig{} : game::loadGameConfig(configPath);
    if (!listen.empty()) game::parseHostPort(listen, config.listenHost, config.listenPort);
    if (!dataDir.empty()) config.dataDir = dataDir;

    raiseFileLimit();
    // Signals are taken by sigwait below, never by the loop threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    game::GameServer server(config);
    server.start();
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
