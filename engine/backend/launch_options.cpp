#include "engine/backend/launch_options.h"

#include <charconv>

namespace engine {
namespace {

std::uint64_t parseUnsigned(const std::string& opt, const std::string& v) {
  std::uint64_t n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || p != v.data() + v.size()) throw UsageError(opt + ": not a number: \"" + v + "\"");
  return n;
}

}  // namespace

LaunchOptions parseLaunchOptions(int argc, const char* const* argv) {
  LaunchOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(a + " needs a value");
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
      o.extra.push_back(a);
    }
  }
  return o;
}

}  // namespace engine
