// A blocking loopback client for the relay tests, with time-outs everywhere
// so a broken server fails a test instead of hanging it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace relaytest {

using namespace std::chrono_literals;

class LineClient {
 public:
  // Connects to 127.0.0.1:port. `receiveBuffer` > 0 sets SO_RCVBUF first
  // (a small one makes a slow reader fill up quickly). Throws on failure.
  explicit LineClient(std::uint16_t port, int receiveBuffer = 0);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  // Writes all of `bytes`; false if the connection is gone.
  bool sendRaw(std::string_view bytes);
  // Writes `line` followed by CR LF.
  bool send(std::string_view line) { return sendRaw(std::string(line) + "\r\n"); }

  // The next line without its CR LF, or nothing on time-out or close.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = 5s);
  // True when the server closed the connection (EOF or reset) within
  // `timeout`; lines still buffered before the close are skipped.
  bool waitClosed(std::chrono::milliseconds timeout = 5s);
  // True when the server reset or shut the connection within `timeout`,
  // seen without reading anything (a reader that never reads).
  bool goneWithoutReading(std::chrono::milliseconds timeout = 5s);
  // Nothing arrives within `quiet`.
  bool silentFor(std::chrono::milliseconds quiet);

  bool closedByPeer() const { return closed_; }
  std::uint16_t localPort() const;
  // Drops the connection abruptly (no lines in flight are flushed first).
  void drop();

  // Shortcuts for the app's commands.
  bool subscribe(std::string_view topic) { return send("cmd=subscribe&topic=" + std::string(topic)); }
  bool unsubscribe(std::string_view topic) { return send("cmd=unsubscribe&topic=" + std::string(topic)); }
  bool publish(std::string_view topic, std::string_view message) {
    return send("cmd=publish&topic=" + std::string(topic) + "&message=" + std::string(message));
  }
  // Subscribes and waits for the reply; returns its "res".
  std::string subscribeAndWait(std::string_view topic);

 private:
  bool fill(std::chrono::steady_clock::time_point deadline);
  int fd_ = -1;
  std::string buffer_;
  bool closed_ = false;
};

}  // namespace relaytest
