#include "engine/automation/app.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/automation/driver.h"
#include "engine/backend/engine.h"

namespace engine {

int runApp(int argc, const char* const* argv, const std::function<void(Engine&)>& setup, const std::string& title,
           const std::string& appHelp) {
  const std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "app";
  const std::string synopsis =
      "usage: " + name +
      " [--headless] [--script FILE|-] [--seed N] [--screen WxH] [--data-dir DIR] [--config FILE]"
      " [--model NAME] [--resource-dir DIR]" +
      (appHelp.empty() ? "" : " [...]") + "\n";
  LaunchOptions opts;
  try {
    opts = parseLaunchOptions(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "error: " << e.what() << "\n" << synopsis << "(--help lists the options)\n";
    return 2;
  }
  if (opts.help) {
    std::cout << synopsis << kLaunchOptionsHelp << appHelp;
    return 0;
  }
  try {
    EngineConfig cfg = configFrom(opts);
    cfg.title = title;
    std::ifstream file;
    if (!opts.script.empty() && opts.script != "-") {
      file.open(opts.script);
      if (!file) {
        std::cerr << "error: cannot open script " << opts.script << "\n";
        return 2;
      }
    }
    Engine engine(cfg);
    setup(engine);
    if (!opts.script.empty()) {
      Driver driver(engine, std::cout, std::cerr);
      if (opts.script == "-") return driver.run(std::cin, "stdin");
      return driver.run(file, opts.script);
    }
    engine.run();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace engine
