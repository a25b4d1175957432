// The game server's request parsing, from memory: the input is one
// connection's bytes, read in uneven pieces by the server's own parser and
// limits, each request answered by the server's router, until the client's
// end (or a request that ends the connection). The answers must be
// well-formed HTTP, never a 500.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "fuzz_support.h"
#include "game_server_fixture.h"
#include "http_reading.h"

namespace {

namespace net = boost::asio;
namespace http = boost::beast::http;

// The client's bytes as a socket hands them over: a few at a time, then the
// end of the stream.
class MemoryStream {
 public:
  // The seed comes from the input's length alone, so a saved input is cut at the same places on
  // each run.
  explicit MemoryStream(std::string_view bytes) : rest_(bytes), step_(static_cast<unsigned>(bytes.size()) | 1u) {}

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
    // The end is reported as an error with zero bytes, the way an Asio socket does it.
    if (rest_.empty()) {
      ec = net::error::eof;
      return 0;
    }
    ec = {};
    // The unsigned product wraps at 32 bits, and the upper half picks a piece of 1 to 512 bytes.
    // For 1000 bytes, step_ goes from 1001 to 812177518, whose upper half 12392 leaves 104, so the
    // first piece is 105 bytes.
    step_ = step_ * 1103515245u + 12345u;
    std::size_t piece = std::min<std::size_t>(rest_.size(), 1 + (step_ >> 16) % 512);
    // A caller's buffer smaller than the piece takes only what fits; the rest waits for the next
    // read.
    std::size_t n = net::buffer_copy(buffers, net::buffer(rest_.data(), piece));
    rest_.remove_prefix(n);
    return n;
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    boost::system::error_code ec;
    std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

 private:
  std::string_view rest_;
  unsigned step_;
};

// Walks the answers laid end to end, trusting each Content-Length to find where the next begins,
// so a wrong length also shows up as a bad start of the following answer.
void checkAnswers(std::string_view bytes) {
  while (!bytes.empty()) {
    fuzz::check(bytes.substr(0, 9) == "HTTP/1.1 " || bytes.substr(0, 9) == "HTTP/1.0 ", "answer is not HTTP",
                bytes.substr(0, 80));
    fuzz::check(bytes.size() >= 12, "status line cut short", bytes);
    const std::string_view code = bytes.substr(9, 3);
    fuzz::check(code != "500", "the server failed on a request", bytes.substr(0, 200));
    fuzz::check(code[0] >= '1' && code[0] <= '5', "status out of range", code);
    auto end = bytes.find("\r\n\r\n");
    fuzz::check(end != std::string_view::npos, "answer without the end of its head", bytes.substr(0, 200));
    std::string_view head = bytes.substr(0, end);
    std::size_t length = 0;
    auto cl = head.find("\r\nContent-Length: ");
    fuzz::check(cl != std::string_view::npos, "answer without Content-Length", head);
    // 18 is the length of the searched text, CRLF and trailing space included. The head stops
    // before its blank line, so the size test ends the digits when this is the last header.
    for (std::size_t i = cl + 18; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
      length = length * 10 + static_cast<std::size_t>(head[i] - '0');
    const std::size_t next = end + 4 + length;
    fuzz::check(next <= bytes.size(), "answer shorter than its Content-Length", head);
    bytes.remove_prefix(next);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::GameServerFixture fixture(20000);
  // Taken once per input: each call counts as a use and may replace the server, which would leave
  // this reference dangling.
  server::game::GameServer& server = fixture.server();
  const server::game::HttpLimits limits;  // the server's defaults
  MemoryStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
  // Outlives the loop's parsers, since a read may bring in the start of the next request.
  boost::beast::flat_buffer buffer;
  std::ostringstream wire;
  using Kind = server::game::ReadOutcome::Kind;
  for (;;) {
    // A Beast parser takes a single message, so each request needs a new one.
    server::game::RequestParser parser;
    server::game::applyLimits(parser, limits);
    boost::system::error_code ec;
    http::read(stream, buffer, parser, ec);
    server::game::ReadOutcome got = server::game::readOutcome(ec, parser, limits);
    if (got.kind == Kind::Close) break;
    if (got.kind == Kind::Refuse) {
      fuzz::check(got.status >= 400 && got.status < 500, "a refusal that is no client error",
                  std::to_string(got.status));
      wire << server::game::wireResponse(server::game::textResponse(got.status, got.body), 11, false);
      break;
    }
    server::game::HttpResponse answer;
    try {
      answer = server.handle(got.request);
    } catch (const std::exception& e) {
      fuzz::fail("a handler threw", e.what());
    }
    wire << server::game::wireResponse(answer, got.version, got.keepAlive);
    if (!got.keepAlive) break;
  }
  // With no answers written, the check passes.
  checkAnswers(wire.str());
  return 0;
}
