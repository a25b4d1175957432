#pragma once
// Command-line options every app built on the engine understands:
//   --headless            no window, no sound device, no sleeping
//   --script FILE|-       run automation commands (see automation/driver.h)
//   --seed N              seed of the random source
//   --screen WxH          screen size in pixels (fed to the content-area rule)
//   --data-dir DIR        documents directory
//   --config FILE         settings file
//   --model NAME          device model (content-area rule)
//   --resource-dir DIR    where assets live
//   --help, -h            print the usage and stop
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

struct LaunchOptions {
  bool headless = false;
  std::string script;  // "" none, "-" standard input
  std::uint64_t seed = 1;
  int screenWidth = 1136, screenHeight = 640;
  std::string dataDir, config, model, resourceDir;
  std::vector<std::string> extra;  // arguments the engine does not know
  bool help = false;               // --help or -h anywhere: the rest is not checked
};

// The lines of the usage text for the options above.
extern const char* const kLaunchOptionsHelp;

struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Throws UsageError naming the bad option. An option's value never starts
// with "--": "--config --help" is a missing value, not a file named "--help".
LaunchOptions parseLaunchOptions(int argc, const char* const* argv);

}  // namespace engine
