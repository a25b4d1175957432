#pragma once
// TCP client socket for line protocols: a blocking connect with a time-out,
// then reads that wait as long as the socket's time-out says (0 = never
// wait), a zero-wait readiness check and whole-line writes. In the browser
// build the same interface runs over a WebSocket to the relay's port: the
// connect returns at once and lines sent before it opens are queued.

#include <memory>
#include <string>
#include <string_view>

namespace engine::net {

class TcpSocket {
 public:
  enum class Status { Ok, Timeout, Closed, Error };

  struct Line {
    Status status = Status::Ok;
    // Ok: the line without its LF, CRs removed. Timeout/Closed: the
    // unterminated rest read so far (it is consumed).
    std::string text;
  };

  // Blocks until connected, refused or timeoutMs passed (<= 0: no limit). Null on failure,
  // with the reason in *error.
  static std::unique_ptr<TcpSocket> connect(const std::string& host, int port, int timeoutMs,
                                            std::string* error = nullptr);
  // Takes over a connected, non-blocking stream socket (as connect leaves
  // its own): a socket pair's end, for a peer in the same process.
  static std::unique_ptr<TcpSocket> adopt(int fd) { return std::unique_ptr<TcpSocket>(new TcpSocket(fd)); }
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Read time-out in milliseconds: 0 = non-blocking, negative = wait forever.
  void setTimeout(int ms) { timeoutMs_ = ms; }
  int timeout() const { return timeoutMs_; }

  // True when a read would find data (or the end of the stream) now or
  // within waitMs.
  bool readable(int waitMs = 0);

  Line receiveLine();

  // Writes all of data; waits for the peer's window at most writeTimeoutMs.
  Status send(std::string_view data, int writeTimeoutMs = 5000);

  void close();
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  explicit TcpSocket(int fd) : fd_(fd) {}
  // Reads what is there into buffer_; Timeout when nothing came in time.
  Status fill(int waitMs);

  int fd_ = -1;
  int timeoutMs_ = -1;
  std::string buffer_;
  bool eof_ = false;
#ifdef __EMSCRIPTEN__
  // The browser build speaks to the relay over a WebSocket (fd_ is its
  // handle): one text frame a line. What is sent before the socket opens
  // waits here.
  friend struct WebSocketEvents;
  std::string outbox_;
  bool open_ = false;
#endif
};

}  // namespace engine::net
