// The relay link of the browser build: a WebSocket to ws://host:port/, one
// text frame a protocol line. The browser runs it on the page's thread and
// its callbacks arrive between frames, so nothing here blocks.
#include <emscripten/websocket.h>

#include "engine/net/tcp_socket.h"

namespace engine::net {

// Callbacks registered by connect. Their user pointer is the raw TcpSocket, whose private buffer
// and flags they change as its friend.
struct WebSocketEvents {
  static EM_BOOL opened(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    auto* s = static_cast<TcpSocket*>(user);
    // Must be set before send() is called below, or send would put the queued lines straight back
    // into outbox_.
    s->open_ = true;
    if (!s->outbox_.empty()) {
      const std::string queued = std::move(s->outbox_);
      s->outbox_.clear();
      s->send(queued);
    }
    return EM_TRUE;
  }
  static EM_BOOL message(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    auto* s = static_cast<TcpSocket*>(user);
    // Text frames carry their terminating NUL in numBytes.
    std::size_t n = e->numBytes;
    if (e->isText && n > 0 && e->data[n - 1] == 0) --n;
    s->buffer_.append(reinterpret_cast<const char*>(e->data), n);
    // Frames stand for lines without a line end; the LF added here is what receiveLine and
    // readable look for.
    s->buffer_.push_back('\n');
    return EM_TRUE;
  }
  // Sets eof_ and leaves fd_ alone, so lines received earlier can still be read and close() still
  // has a handle to release.
  static EM_BOOL closed(int, const EmscriptenWebSocketCloseEvent*, void* user) {
    static_cast<TcpSocket*>(user)->eof_ = true;
    return EM_TRUE;
  }
  static EM_BOOL failed(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    static_cast<TcpSocket*>(user)->eof_ = true;
    return EM_TRUE;
  }
};

// Success means that a handle exists, not that the relay answered. A connection that fails later
// shows up through eof_. The time-out is unnamed because there is no wait to limit.
std::unique_ptr<TcpSocket> TcpSocket::connect(const std::string& host, int port, int, std::string* error) {
  if (!emscripten_websocket_is_supported()) {
    if (error) *error = "this browser has no WebSocket";
    return nullptr;
  }
  const std::string url = "ws://" + host + ":" + std::to_string(port) + "/";
  EmscriptenWebSocketCreateAttributes attr;
  emscripten_websocket_init_create_attributes(&attr);
  attr.url = url.c_str();
  attr.protocols = nullptr;
  const EMSCRIPTEN_WEBSOCKET_T ws = emscripten_websocket_new(&attr);
  if (ws <= 0) {
    if (error) *error = "cannot open " + url;
    return nullptr;
  }
  // The callbacks keep this object's raw address, which stays the same when the unique_ptr is
  // moved.
  std::unique_ptr<TcpSocket> s(new TcpSocket(ws));
  emscripten_websocket_set_onopen_callback(ws, s.get(), WebSocketEvents::opened);
  emscripten_websocket_set_onmessage_callback(ws, s.get(), WebSocketEvents::message);
  emscripten_websocket_set_onclose_callback(ws, s.get(), WebSocketEvents::closed);
  emscripten_websocket_set_onerror_callback(ws, s.get(), WebSocketEvents::failed);
  return s;
}

TcpSocket::~TcpSocket() { close(); }

void TcpSocket::close() {
  if (fd_ > 0) {
    emscripten_websocket_close(fd_, 1000, "bye");
    emscripten_websocket_delete(fd_);  // no callback reaches this object after it
  }
  fd_ = -1;
}

// Reads nothing, since message() fills buffer_ from outside. It merely tells a finished link from
// one that has no line yet.
TcpSocket::Status TcpSocket::fill(int) { return fd_ < 0 || eof_ ? Status::Closed : Status::Timeout; }

bool TcpSocket::readable(int) { return buffer_.find('\n') != std::string::npos || eof_; }

// Does not wait, whatever setTimeout was given: without a complete line it returns at once with
// Timeout or Closed.
TcpSocket::Line TcpSocket::receiveLine() {
  const auto lf = buffer_.find('\n');
  if (lf != std::string::npos) {
    Line l;
    for (std::size_t i = 0; i < lf; ++i)
      if (buffer_[i] != '\r') l.text.push_back(buffer_[i]);
    buffer_.erase(0, lf + 1);
    return l;
  }
  // message() ends its additions to buffer_ with an LF, so without an LF the buffer is empty and
  // the text returned here is empty too.
  Line l{fill(0), std::move(buffer_)};
  buffer_.clear();
  return l;
}

TcpSocket::Status TcpSocket::send(std::string_view data, int) {
  if (fd_ < 0 || eof_) return Status::Closed;
  if (!open_) {
    // Ok means queued here, not sent; opened() passes the queue through send() again.
    outbox_.append(data);
    return Status::Ok;
  }
  // Each line its own frame, without its line end.
  while (!data.empty()) {
    // Without an LF, lf is npos and substr takes the whole rest. "A\r\nB" goes out as the two
    // frames "A" and "B".
    const auto lf = data.find('\n');
    std::string line(data.substr(0, lf));
    data.remove_prefix(lf == std::string_view::npos ? data.size() : lf + 1);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    // Empty lines produce no frame, so a lone "\r\n" sends nothing and still counts as Ok.
    if (line.empty()) continue;
    if (emscripten_websocket_send_utf8_text(fd_, line.c_str()) != EMSCRIPTEN_RESULT_SUCCESS) return Status::Error;
  }
  return Status::Ok;
}

}  // namespace engine::net
