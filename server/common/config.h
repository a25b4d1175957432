// Settings files and command lines shared by the servers.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace server {

// A settings file or a command line that cannot be used. The message names
// the file, key or argument at fault.
struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads a JSON object from `path`. Throws ConfigError when the file is
// missing, unreadable, not JSON, or not an object.
nlohmann::json loadConfigFile(const std::string& path);

// True when a whole-number setting `v` fits T. Converting a number outside
// T is undefined behaviour (1e300 as an int) or a silent wrap (-1 threads as
// four billion), so such a value is refused instead.
template <class T>
bool configNumberFits(const nlohmann::json& v) {
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    using L = std::numeric_limits<T>;
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(L::max());
    if (v.is_number_integer()) {
      const std::int64_t x = v.get<std::int64_t>();
      return x < 0 ? std::is_signed_v<T> && x >= static_cast<std::int64_t>(L::min())
                   : static_cast<std::uint64_t>(x) <= static_cast<std::uint64_t>(L::max());
    }
    if (v.is_number_float()) {
      const double d = v.get<double>();
      // max() + 1 is a power of two, exact as a double.
      return d >= static_cast<double>(L::min()) && d < static_cast<double>(L::max() / 2 + 1) * 2.0;
    }
  }
  return true;
}

// `obj[key]` converted to T, or `fallback` when the key is absent or null.
// Throws ConfigError naming the key when the value has the wrong type, or is
// a number that does not fit T.
template <class T>
T configValue(const nlohmann::json& obj, const char* key, T fallback) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return fallback;
  if (it->is_number() && !configNumberFits<T>(*it))
    throw ConfigError(std::string("setting \"") + key + "\" is out of range: " + it->dump());
  try {
    return it->get<T>();
  } catch (const nlohmann::json::exception&) {
    throw ConfigError(std::string("setting \"") + key + "\" has the wrong type: " + it->dump());
  }
}

// "HOST:PORT", where HOST is a name, an IPv4 address or a bracketed IPv6
// address ("[::1]:7000"). Port 0 means "pick a free port".
struct ListenAddress {
  std::string host;
  std::uint16_t port = 0;

  std::string toString() const;  // the same form, brackets added for IPv6
};

// Throws ConfigError on a missing host, a missing or out-of-range port.
ListenAddress parseListenAddress(std::string_view text);

// The command line every server takes: `--config FILE`, `--listen ADDR:PORT`
// and any further `--name VALUE` pairs (kept in `extra` by name without the
// dashes; `--flag` alone maps to ""). Anything else throws ConfigError.
struct CommandLine {
  std::optional<std::string> config;
  std::optional<ListenAddress> listen;
  std::map<std::string, std::string> extra;
};

CommandLine parseCommandLine(int argc, const char* const* argv);

}  // namespace server
