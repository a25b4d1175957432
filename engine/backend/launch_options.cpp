/*
 * Turns the command line into LaunchOptions and holds the matching help text. A first pass looks
 * only for a help request; the second takes the engine's own options from left to right, so a
 * repeated one overrides the earlier. Unknown words are kept in order for the app, and bad values
 * throw UsageError.
 */
#include "engine/backend/launch_options.h"

#include <charconv>
#include <string_view>

namespace engine {
namespace {

// Accepts digits only: an empty string, "-1", "12a" and a number too big for 64 bits all end in
// the same error.
std::uint64_t parseUnsigned(const std::string& opt, const std::string& v) {
  std::uint64_t n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || p != v.data() + v.size()) throw UsageError(opt + ": not a number: \"" + v + "\"");
  return n;
}

}  // namespace

const char* const kLaunchOptionsHelp =
    "  --headless            no window, no sound device, no sleeping\n"
    "  --script FILE|-       run automation commands from FILE or standard input\n"
    "  --seed N              seed of the random source (default 1)\n"
    "  --screen WxH          screen size in pixels (default 1136x640)\n"
    "  --data-dir DIR        documents directory (default the XDG data directory)\n"
    "  --config FILE         settings file\n"
    "  --model NAME          device model, for the content area\n"
    "  --resource-dir DIR    where the assets live\n"
    "  --help, -h            print this and stop\n";

LaunchOptions parseLaunchOptions(int argc, const char* const* argv) {
  LaunchOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Help wins wherever it stands, so "--seed abc --help" shows the usage instead of failing on
    // the seed.
    if (a == "--help" || a == "-h") {
      o.help = true;
      return o;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      // A following word that starts with "--" counts as a missing value, while the single "-" of
      // "--script -" passes. Advancing i keeps the loop from reading the value as an option.
      if (i + 1 >= argc || std::string_view(argv[i + 1]).substr(0, 2) == "--") throw UsageError(a + " needs a value");
      return argv[++i];
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--script") {
      o.script = value();
    } else if (a == "--seed") {
      o.seed = parseUnsigned(a, value());
    } else if (a == "--screen") {
      const std::string v = value();
      const auto x = v.find('x');
      if (x == std::string::npos) throw UsageError("--screen wants WxH, got \"" + v + "\"");
      // "1136x640" splits into 1136 and 640; "800x600x2" fails, because "600x2" is not a number.
      // The range test below also keeps the casts to int from overflowing.
      const auto w = parseUnsigned(a, v.substr(0, x)), h = parseUnsigned(a, v.substr(x + 1));
      if (w < 1 || h < 1 || w > 16384 || h > 16384) throw UsageError("--screen size out of range: \"" + v + "\"");
      o.screenWidth = static_cast<int>(w);
      o.screenHeight = static_cast<int>(h);
    } else if (a == "--data-dir") {
      o.dataDir = value();
    } else if (a == "--config") {
      o.config = value();
    } else if (a == "--model") {
      o.model = value();
    } else if (a == "--resource-dir") {
      o.resourceDir = value();
    } else {
      // The value of an unknown option lands here as well, as the next entry.
      o.extra.push_back(a);
    }
  }
  return o;
}

}  // namespace engine
