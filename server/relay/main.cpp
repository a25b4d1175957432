// pool-relay [--config FILE] [--listen ADDR:PORT]
// Prints "listening ADDR:PORT" once bound; stops cleanly on SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string_view>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <nlohmann/json.hpp>

#include "common/config.h"
#include "common/log.h"
#include "common/process.h"
#include "relay/relay_server.h"

namespace {

constexpr const char* kUsage =
    "usage: pool-relay [--config FILE] [--listen ADDR:PORT]\n"
    "  --config FILE       settings (server/config/relay.json shows every key)\n"
    "  --listen ADDR:PORT  where to listen, over the file's \"listen\" (port 0: any free port)\n"
    "  --help, -h          print this and stop\n"
    "Prints \"listening ADDR:PORT\" once bound; stops cleanly on SIGTERM or SIGINT.\n";

}  // namespace

// Settings are resolved in full before any socket work: defaults, then the file, then the command
// line. The exit status is 0 after help or a clean stop, 2 for a configuration error and 1 for any
// other exception.
int main(int argc, char** argv) {
  // Looked for before parsing, so help works even beside an invalid option.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  try {
    auto cl = server::parseCommandLine(argc, argv);
    nlohmann::json settings = nlohmann::json::object();
    if (cl.config) settings = server::loadConfigFile(*cl.config);
    auto level = server::configValue<std::string>(settings, "logLevel", "info");
    if (!server::log::setLevel(level)) throw server::ConfigError("unknown logLevel \"" + level + "\"");
    server::relay::RelayConfig cfg = server::relay::RelayConfig::fromJson(settings);
    // Applied after fromJson so that the command line wins; host and port are replaced together.
    if (cl.listen) {
      cfg.host = cl.listen->host;
      cfg.port = cl.listen->port;
    }
    if (!cl.extra.empty()) throw server::ConfigError("unknown option --" + cl.extra.begin()->first);

    server::raiseFileLimit();
    // By default, writing to a socket whose peer has closed would kill the process; ignored, the
    // write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    boost::asio::io_context ctx(1);
    // Registered before the relay starts: a signal arriving during startup is queued until
    // async_wait below picks it up.
    boost::asio::signal_set signals(ctx, SIGINT, SIGTERM);
    server::relay::RelayServer relay(ctx, cfg);
    relay.start();
    std::printf("listening %s\n", relay.listenAddress().c_str());
    // Stdout is usually fully buffered when piped, so a parent process waiting for this line would
    // otherwise not see it.
    std::fflush(stdout);
    signals.async_wait([&](boost::system::error_code ec, int sig) {
      if (ec) return;
      server::log::info("relay", "signal ", sig, ": shutting down");
      relay.stop();
    });
    // Blocks until the context runs out of work.
    ctx.run();
    return 0;
  } catch (const server::ConfigError& e) {
    server::log::error("relay", e.what());
    return 2;
  } catch (const std::exception& e) {
    server::log::error("relay", e.what());
    return 1;
  }
}
