// The game server's request parsing, through its real socket: the input is
// sent as it is, then the client's end is closed. The server must answer
// with well-formed HTTP (or nothing), never a 500, and close the connection
// once the client has finished.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "game_server_fixture.h"

namespace {

void checkAnswers(std::string_view bytes) {
  while (!bytes.empty()) {
    fuzz::check(bytes.substr(0, 9) == "HTTP/1.1 " || bytes.substr(0, 9) == "HTTP/1.0 ", "answer is not HTTP",
                bytes.substr(0, 80));
    fuzz::check(bytes.size() >= 12, "status line cut short", bytes);
    const std::string_view code = bytes.substr(9, 3);
    fuzz::check(code != "500", "the server failed on a request", bytes.substr(0, 200));
    fuzz::check(code[0] >= '1' && code[0] <= '5', "status out of range", code);
    // The next answer starts after this one's body.
    auto end = bytes.find("\r\n\r\n");
    fuzz::check(end != std::string_view::npos, "answer without the end of its head", bytes.substr(0, 200));
    std::string_view head = bytes.substr(0, end);
    std::size_t length = 0;
    auto cl = head.find("\r\nContent-Length: ");
    fuzz::check(cl != std::string_view::npos, "answer without Content-Length", head);
    for (std::size_t i = cl + 18; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
      length = length * 10 + static_cast<std::size_t>(head[i] - '0');
    const std::size_t next = end + 4 + length;
    if (next > bytes.size()) return;  // cut by the close; the head was sound
    bytes.remove_prefix(next);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::GameServerFixture fixture(5000);
  const std::uint16_t port = fixture.server().port();
  fuzz::Conn c(port);
  c.send(std::string_view(reinterpret_cast<const char*>(data), size));
  c.shutdownWrite();
  if (!c.readToEnd(20000)) fuzz::fail("the game server kept a finished connection open");
  checkAnswers(c.received());
  return 0;
}
