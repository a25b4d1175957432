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

// The relay takes the same protocol as lines over TCP and as text frames over
// WebSocket (a browser's link); the tests run once for each.
enum class Transport { Lines, WebSocket };
// From POOL_RELAY_TRANSPORT ("websocket" or unset), which the test runner sets.
Transport transportUnderTest();

class LineClient {
 public:
  // Connects to 127.0.0.1:port; a WebSocket client also finishes its
  // handshake. `receiveBuffer` > 0 sets SO_RCVBUF first (a small one makes a
  // slow reader fill up quickly). Throws on failure.
  explicit LineClient(std::uint16_t port, int receiveBuffer = 0, Transport transport = transportUnderTest());
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  // Writes all of `bytes`; false if the connection is gone. Over WebSocket
  // each line, and an unterminated rest, goes as one text frame without its
  // line end, as the browser build sends them.
  bool sendRaw(std::string_view bytes);
  // One WebSocket frame (masked, final) with this opcode: 1 text, 2 binary.
  bool sendFrame(int opcode, std::string_view payload);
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
  bool writeAll(std::string_view bytes);
  void handshake(std::uint16_t port);
  void decodeFrames();
  int fd_ = -1;
  Transport transport_;
  std::string raw_;     // WebSocket bytes not yet decoded
  std::string buffer_;  // lines, each ending in LF
  bool closed_ = false;
};

}  // namespace relaytest
