/*
 * Filters log lines by one process-wide level, stamps them in UTC and sends them to stderr. The
 * level is an atomic read without a lock, while the mutex covers only the output, so threads can
 * format their lines side by side. Escaping is a separate step that write doesn't take, so a
 * caller must pass outside text through printable first.
 */
#include "common/log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace server::log {
namespace {
std::atomic<int> gLevel{static_cast<int>(Level::Info)};
std::mutex gWriteMutex;

const char* levelName(Level l) {
  switch (l) {
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
    case Level::Off:
      break;
  }
  return "?";
}
}  // namespace

void setLevel(Level l) { gLevel.store(static_cast<int>(l), std::memory_order_relaxed); }
Level level() { return static_cast<Level>(gLevel.load(std::memory_order_relaxed)); }
// Off needs its own test: as the highest number it would otherwise pass every threshold.
bool enabled(Level l) { return l != Level::Off && static_cast<int>(l) >= gLevel.load(std::memory_order_relaxed); }

bool setLevel(std::string_view name) {
  static constexpr std::pair<std::string_view, Level> names[] = {{"debug", Level::Debug},
                                                                 {"info", Level::Info},
                                                                 {"warn", Level::Warn},
                                                                 {"error", Level::Error},
                                                                 {"off", Level::Off}};
  for (auto& [n, l] : names) {
    if (n == name) {
      setLevel(l);
      return true;
    }
  }
  return false;
}

void write(Level l, std::string_view component, std::string_view text) {
  if (!enabled(l)) return;
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t secs = system_clock::to_time_t(now);
  int millis = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  // Fills a tm of this call's own; gmtime's shared buffer could be overwritten by another thread,
  // as no lock is held yet.
  gmtime_r(&secs, &tm);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  std::string out;
  out.reserve(text.size() + component.size() + 48);
  out.append(stamp)
      .append(" ")
      .append(levelName(l))
      .append(" ")
      .append(component)
      .append(": ")
      .append(text)
      .append("\n");
  // The line is already whole here, so one write under the lock keeps lines of different threads
  // from mixing.
  std::lock_guard lock(gWriteMutex);
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

std::string printable(std::string_view text, std::size_t max) {
  std::string out;
  // The limit counts input bytes. Each may grow to four characters, so the result can be longer
  // than max.
  std::size_t n = text.size() < max ? text.size() : max;
  out.reserve(n + 8);
  static const char hex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < n; ++i) {
    // Without the unsigned type, a byte such as 0xe9 could be negative and index outside hex.
    auto c = static_cast<unsigned char>(text[i]);
    // The backslash is escaped as well, so text that already holds "\x0a" comes out as "\x5cx0a"
    // and can't pass for an escaped line feed.
    if (c < 0x20 || c >= 0x7f || c == '\\') {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > max) out += "...";
  return out;
}

}  // namespace server::log
