/*
 * Turns a settings file, an address text and program arguments into checked values, and throws
 * ConfigError at the first thing it can't use. The command line hands its listen value to the
 * address parser, so a bad address fails while the arguments are still being read. Nothing is kept
 * between calls.
 */
#include "common/config.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace server {

nlohmann::json loadConfigFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ConfigError("cannot open settings file " + path);
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions off, a syntax error comes back as a discarded value, which has to be tested
  // before anything else is asked of doc.
  nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) throw ConfigError("settings file " + path + " is not valid JSON");
  if (!doc.is_object()) throw ConfigError("settings file " + path + " must hold a JSON object");
  return doc;
}

std::string ListenAddress::toString() const {
  bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

ListenAddress parseListenAddress(std::string_view text) {
  ListenAddress out;
  std::string_view portText;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    // The size test comes before the index, so "[::1]" with nothing after the bracket is refused
    // without reading past the end.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
      throw ConfigError("bad listen address \"" + std::string(text) + "\" (want [ADDR]:PORT)");
    out.host = std::string(text.substr(1, close - 1));
    portText = text.substr(close + 2);
  } else {
    // The last colon is the split, so everything before it counts as host.
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos)
      throw ConfigError("bad listen address \"" + std::string(text) + "\" (want ADDR:PORT)");
    out.host = std::string(text.substr(0, colon));
    portText = text.substr(colon + 1);
  }
  if (out.host.empty()) throw ConfigError("listen address \"" + std::string(text) + "\" has no host");
  unsigned value = 0;
  auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
  // from_chars stops at the first non-digit, so the end test is what refuses "80x". The wider type
  // lets 70000 be caught here; cast straight to 16 bits it would become 4464.
  if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || value > 65535)
    throw ConfigError("listen address \"" + std::string(text) + "\" has a bad port");
  out.port = static_cast<std::uint16_t>(value);
  return out;
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.size() < 3 || arg.substr(0, 2) != "--")
      throw ConfigError("unexpected argument \"" + std::string(arg) + "\"");
    std::string name(arg.substr(2));
    std::string value;
    auto eq = name.find('=');
    if (eq != std::string::npos) {
      // Copied out before the resize below cuts it off. The first "=" splits, so "--a=b=c" gives
      // name "a" and value "b=c".
      value = name.substr(eq + 1);
      name.resize(eq);
    } else if (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--") {
      // Advancing i keeps the value from being read as an argument of its own. A value that itself
      // starts with "--" can only be given in the "=" form.
      value = argv[++i];
    } else if (name == "config" || name == "listen") {
      throw ConfigError("--" + name + " needs a value");
    }
    if (name == "config")
      cl.config = value;
    else if (name == "listen")
      cl.listen = parseListenAddress(value);
    else
      cl.extra[name] = value;
  }
  return cl;
}

}  // namespace server
