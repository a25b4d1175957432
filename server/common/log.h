// Plain log lines on stderr with a level, safe from any thread.
//
//   server::log::info("relay", "client ", id, " subscribed ", topic);
//
// Each call writes one whole line: "2026-12-23T10:00:00.123Z INFO relay: ...".
// Never pass secrets here.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

namespace server::log {

enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

// Lines below `level` are dropped. Default Info.
void setLevel(Level level);
Level level();
bool enabled(Level level);

// "debug", "info", "warn", "error" or "off"; false (and no change) otherwise.
bool setLevel(std::string_view name);

// Writes one line. `component` names the part of the server speaking.
void write(Level level, std::string_view component, std::string_view text);

template <class... Args>
void line(Level lvl, std::string_view component, const Args&... args) {
  if (!enabled(lvl)) return;
  std::ostringstream out;
  (out << ... << args);
  write(lvl, component, out.str());
}

template <class... Args>
void debug(std::string_view c, const Args&... a) {
  line(Level::Debug, c, a...);
}
template <class... Args>
void info(std::string_view c, const Args&... a) {
  line(Level::Info, c, a...);
}
template <class... Args>
void warn(std::string_view c, const Args&... a) {
  line(Level::Warn, c, a...);
}
template <class... Args>
void error(std::string_view c, const Args&... a) {
  line(Level::Error, c, a...);
}

// Makes outside text safe for one log line: control bytes and bytes >= 0x7f
// become \xNN, and text past `max` bytes is cut with "...".
std::string printable(std::string_view text, std::size_t max = 200);

}  // namespace server::log
