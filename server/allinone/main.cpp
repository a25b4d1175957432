// pool-servers --data-dir DIR [--config-dir DIR] [--web-root DIR]
// The relay and the game server in one process on loopback, SQLite under
// DIR: what the game's default settings point at. Prints both "listening"
// lines (relay first); stops cleanly on SIGTERM or SIGINT. --web-root serves
// the browser build from DIR under /play/.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "common/config.h"
#include "common/log.h"
#include "common/process.h"
#include "game_server.h"
#include "relay/relay_server.h"

namespace {

// Both servers listen on this address and the game server reaches the relay through it, so host
// values from the config files never take effect here.
constexpr const char* kLoopback = "127.0.0.1";

constexpr const char* kSynopsis = "usage: pool-servers --data-dir DIR [--config-dir DIR] [--web-root DIR]\n";

int usage() {
  std::fputs(kSynopsis, stderr);
  return 2;
}

int help() {
  std::fputs(kSynopsis, stdout);
  std::fputs(
      "  --data-dir DIR    where the game server's SQLite database lives\n"
      "  --config-dir DIR  folder of relay.json and game.json (default: ../share/pool-server/config beside\n"
      "                    the binary, else the source tree's server/config)\n"
      "  --web-root DIR    serve the browser build from DIR under /play/\n"
      "  --help, -h        print this and stop\n"
      "Runs the relay and the game server on loopback; prints both \"listening\" lines (relay first);\n"
      "stops cleanly on SIGTERM or SIGINT.\n",
      stdout);
  return 0;
}

}  // namespace

// Returns 0 after help or a stop signal, 2 for a bad command line or a ConfigError, and 1 for
// other exceptions. The relay comes up first because the game server's settings need its port.
int main(int argc, char** argv) {
  std::string dataDir, configDir = server::installedOr("config", POOL_SERVER_CONFIG_DIR), webRoot;
  // A separate first pass lets help win wherever it stands: "--data-dir --help" prints the help
  // and returns 0, where the loop below would refuse it for lacking a value.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") return help();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Each option takes a value, so a last argument without one, or one followed by another "--"
    // word, is refused. A directory whose name begins with "--" therefore has to be written as
    // "./--name".
    if (i + 1 >= argc || std::string_view(argv[i + 1]).substr(0, 2) == "--") return usage();
    if (a == "--data-dir")
      dataDir = argv[++i];
    else if (a == "--config-dir")
      configDir = argv[++i];
    else if (a == "--web-root")
      webRoot = argv[++i];
    else
      return usage();
  }
  // Catches both a missing option and an explicitly empty value.
  if (dataDir.empty()) return usage();

  try {
    namespace fs = std::filesystem;
    nlohmann::json relaySettings = server::loadConfigFile((fs::path(configDir) / "relay.json").string());
    auto level = server::configValue<std::string>(relaySettings, "logLevel", "info");
    // Throwing ConfigError here ends the program with code 2 before any server is built.
    if (!server::log::setLevel(level)) throw server::ConfigError("unknown logLevel \"" + level + "\"");
    server::relay::RelayConfig relayConfig = server::relay::RelayConfig::fromJson(relaySettings);
    relayConfig.host = kLoopback;
    server::game::GameServerConfig gameConfig =
        server::game::loadGameConfig((fs::path(configDir) / "game.json").string());
    gameConfig.listenHost = kLoopback;
    gameConfig.dataDir = dataDir;
    // Without the option, the web root from game.json stands.
    if (!webRoot.empty()) gameConfig.webRoot = webRoot;

    server::raiseFileLimit();
    const sigset_t stopSignals = server::blockStopSignals();  // every thread started below inherits this

    boost::asio::io_context relayContext(1);
    server::relay::RelayServer relay(relayContext, relayConfig);
    relay.start();
    // run() returns once its context has no work left, so start() goes before the thread.
    std::thread relayThread([&] { relayContext.run(); });

    gameConfig.relayHost = kLoopback;
    // Asked of the started relay, replacing whatever game.json gave.
    gameConfig.relayPort = relay.port();
    server::game::GameServer game(gameConfig);
    try {
      game.start();
    } catch (...) {
      // The thread must be joined before the exception leaves this scope: destroying a joinable
      // std::thread calls std::terminate, and the handlers below would never choose the exit code.
      relay.stop();
      relayContext.stop();
      relayThread.join();
      throw;
    }
    std::printf("listening %s\nlistening %s\n", relay.listenAddress().c_str(), game.listenAddress().c_str());
    // Piped stdout is usually fully buffered, and the main thread now blocks, so unflushed lines
    // would not reach a waiting parent process.
    std::fflush(stdout);

    int sig = 0;
    // Works because the signals are blocked: one arriving earlier stays pending and is collected
    // here, instead of killing the process by its default action.
    sigwait(&stopSignals, &sig);
    server::log::info("servers", "signal ", sig, ": shutting down");
    // The game server stops while its relay still runs; stopping the context then makes run()
    // return, without which join() could wait forever.
    game.stop();
    relay.stop();
    relayContext.stop();
    relayThread.join();
  } catch (const server::ConfigError& e) {
    server::log::error("servers", e.what());
    return 2;
  } catch (const std::exception& e) {
    server::log::error("servers", e.what());
    return 1;
  }
  return 0;
}
