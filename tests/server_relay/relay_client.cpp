/*
 * A blocking test client on a loopback TCP socket that speaks either plain lines or WebSocket
 * frames, so that the same test can run over both. Received bytes end up in buffer_, from which
 * readLine cuts lines; over WebSocket they first wait in raw_ until decodeFrames finds whole
 * frames. Outgoing text passes through sendRaw, which frames each line when needed, and leaves by
 * writeAll. Once closed_ is set, fill reads no more, but lines already in buffer_ can still be
 * read. The methods take no lock, so a client belongs to one thread at a time.
 */
#include "relay_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "common/line_codec.h"

namespace relaytest {

// Only the exact value "websocket" picks frames; an unset variable or other text means plain
// lines.
Transport transportUnderTest() {
  const char* t = std::getenv("POOL_RELAY_TRANSPORT");
  return t && std::string_view(t) == "websocket" ? Transport::WebSocket : Transport::Lines;
}

LineClient::LineClient(std::uint16_t port, int receiveBuffer, Transport transport) : transport_(transport) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
  // Set before connect, because TCP settles its window scaling while the connection is being made.
  // Zero or less keeps the system's default.
  if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  // Without TCP_NODELAY a small command could be held back until earlier bytes are acknowledged,
  // which would upset tests that depend on timing.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // close may overwrite errno, so the reason for the failed connect is kept first. The socket is
    // closed by hand because the destructor does not run when a constructor throws.
    int e = errno;
    ::close(fd_);
    throw std::system_error(e, std::generic_category(), "connect");
  }
  if (transport_ == Transport::WebSocket) handshake(port);
}

void LineClient::handshake(std::uint16_t port) {
  std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  // Control never comes back from this call: it closes the socket and throws, so the code after a
  // failed check can rely on the check having passed.
  auto fail = [this](const std::string& why) {
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("WebSocket handshake: " + why);
  };
  if (!writeAll(request)) fail("cannot send");
  auto deadline = std::chrono::steady_clock::now() + 5s;
  std::size_t end;
  while ((end = raw_.find("\r\n\r\n")) == std::string::npos) {
    // Worked out anew on each pass, so an answer arriving in pieces shares one limit of five
    // seconds.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) fail("no answer");
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) fail("closed");
    raw_.append(buf, static_cast<std::size_t>(n));
  }
  if (raw_.rfind("HTTP/1.1 101", 0) != 0) fail(raw_.substr(0, raw_.find("\r\n")));
  // Skips the blank line's four bytes. What remains may be frames that came in the same read, so
  // they are decoded now and not left until more bytes arrive.
  raw_.erase(0, end + 4);
  decodeFrames();
}

// Server frames are unmasked. Text and binary payloads become lines; a close
// frame counts as the connection closing.
void LineClient::decodeFrames() {
  for (;;) {
    if (raw_.size() < 2) return;
    const auto b0 = static_cast<unsigned char>(raw_[0]), b1 = static_cast<unsigned char>(raw_[1]);
    std::size_t head = 2;
    // Lengths up to 125 stand in these seven bits; 126 means the next two bytes hold the length
    // and 127 the next eight, high byte first. Bytes 01 00 after a 126 give 1 << 8 | 0 = 256, with
    // a head of 4.
    std::uint64_t len = b1 & 0x7f;
    if (len == 126 || len == 127) {
      const std::size_t n = len == 126 ? 2 : 8;
      if (raw_.size() < 2 + n) return;
      len = 0;
      for (std::size_t i = 0; i < n; ++i) len = len << 8 | static_cast<unsigned char>(raw_[2 + i]);
      head += n;
    }
    // Nothing has been erased yet, so a partial frame stays whole in raw_ and is parsed again from
    // its start once fill has added more.
    if (raw_.size() < head + len) return;
    const int opcode = b0 & 0x0f;
    if (opcode == 8) {
      closed_ = true;
      raw_.clear();
      return;
    }
    // Opcodes 0, 1 and 2 are continuation, text and binary. The line end is added only when the
    // top bit marks the final fragment, so "cmd=" and "keep" sent as two fragments become one
    // line.
    if (opcode <= 2) {
      buffer_.append(raw_, head, len);
      if (b0 & 0x80) buffer_ += '\n';
    }
    raw_.erase(0, head + len);
  }
}

namespace {

// Builds one final frame with its mask bit set, as the protocol demands of clients. An 8-byte text
// starts 81 88 and takes 14 bytes with the mask; a 200-byte one has the length bytes fe 00 c8.
std::string maskedFrame(int opcode, std::string_view payload) {
  std::string f;
  f += static_cast<char>(0x80 | opcode);
  if (payload.size() < 126) {
    f += static_cast<char>(0x80 | payload.size());
  } else if (payload.size() < 65536) {
    f += static_cast<char>(0x80 | 126);
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size() & 0xff);
  } else {
    f += static_cast<char>(0x80 | 127);
    // Widened to 64 bits first, since a shift by 56 would be undefined on a 32-bit size.
    for (int i = 7; i >= 0; --i) f += static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> (8 * i)) & 0xff);
  }
  const unsigned char mask[4] = {0x37, 0xfa, 0x21, 0x3d};
  f.append(reinterpret_cast<const char*>(mask), 4);
  for (std::size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
  return f;
}

}  // namespace

bool LineClient::sendFrame(int opcode, std::string_view payload) { return writeAll(maskedFrame(opcode, payload)); }

LineClient::~LineClient() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint16_t LineClient::localPort() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

void LineClient::drop() {
  if (fd_ < 0) return;
  linger l{1, 0};  // reset, like a killed app or a lost network
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd_);
  // Makes a second drop do nothing and keeps the destructor from closing a descriptor number that
  // may be in use again.
  fd_ = -1;
}

// Over WebSocket each line becomes a text frame without its CR LF, and empty lines send nothing. A
// last piece with no LF still goes out as a whole message, so half a line cannot be sent this way.
bool LineClient::sendRaw(std::string_view bytes) {
  if (transport_ == Transport::Lines) return writeAll(bytes);
  std::string frames;  // one write for all, as a burst of lines would be
  while (!bytes.empty()) {
    auto lf = bytes.find('\n');
    std::string_view line = bytes.substr(0, lf);
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) frames += maskedFrame(1, line);
  }
  return writeAll(frames);
}

bool LineClient::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // a false return instead of a signal that would end the test program.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Waits once and reads once. True means bytes came, though perhaps not a whole line or frame;
// false means nothing came in time or the connection ended, and closed_ tells which.
bool LineClient::fill(std::chrono::steady_clock::time_point deadline) {
  if (closed_ || fd_ < 0) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // A negative timeout would make poll wait without end; zero just looks at what is already there.
  if (left.count() < 0) left = std::chrono::milliseconds(0);
  pollfd p{fd_, POLLIN, 0};
  int r = ::poll(&p, 1, static_cast<int>(left.count()));
  if (r <= 0) return false;
  char buf[65536];
  ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) {
    closed_ = true;
    return false;
  }
  if (transport_ == Transport::Lines) {
    buffer_.append(buf, static_cast<std::size_t>(n));
  } else {
    raw_.append(buf, static_cast<std::size_t>(n));
    decodeFrames();
  }
  return true;
}

std::optional<std::string> LineClient::readLine(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      std::string line = buffer_.substr(0, lf);
      buffer_.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // A failed fill before the deadline is tried again, as when a signal cuts the wait short or
    // the time left rounds down to 0 ms. After a successful one the buffer is searched again
    // before time is considered.
    if (!fill(deadline) && (closed_ || std::chrono::steady_clock::now() >= deadline)) return std::nullopt;
  }
}

bool LineClient::waitClosed(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!closed_ && std::chrono::steady_clock::now() < deadline) {
    fill(deadline);
    // Unread lines are thrown away to reach the end of the stream behind them, so a test must read
    // the lines it cares about first.
    buffer_.clear();
  }
  return closed_;
}

bool LineClient::goneWithoutReading(std::chrono::milliseconds timeout) {
  // Sees the other side's closing while received bytes stay in the socket. Reading them would make
  // room for a sender held up by a full buffer and change what is being tested.
  pollfd p{fd_, POLLRDHUP, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool LineClient::silentFor(std::chrono::milliseconds quiet) {
  auto deadline = std::chrono::steady_clock::now() + quiet;
  // Lines left over from earlier count as noise, so a test must read all it expects before asking
  // for silence.
  if (!buffer_.empty()) return false;
  while (std::chrono::steady_clock::now() < deadline)
    if (fill(deadline)) return false;
  return buffer_.empty();
}

// Gives the reply's res value, or a text in angle brackets that shows up in the failed comparison.
// The very next line must be the reply, so unread lines from before would be taken for it.
std::string LineClient::subscribeAndWait(std::string_view topic) {
  if (!subscribe(topic)) return "<send failed>";
  auto line = readLine();
  if (!line) return "<no reply>";
  auto f = server::parseFields(*line);
  if (f.getOr("cmd") != "subscribe" || f.getOr("topic") != topic) return "<unexpected: " + *line + ">";
  return std::string(f.getOr("res"));
}

}  // namespace relaytest
