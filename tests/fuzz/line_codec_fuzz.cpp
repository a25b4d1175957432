// The relay's line codec: the splitter must cut a stream into the same lines
// however the stream is chunked, never hand out a line past its maximum, and
// the field parser must agree with the app's own reply parser on every key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_codec.h"
#include "common/log.h"
#include "fuzz_support.h"
#include "game/online/client/relay_protocol.h"

namespace {

struct Split {
  std::vector<std::string> lines;
  server::LineSplitter::Status status = server::LineSplitter::Status::Ok;
  std::size_t buffered = 0;
};

// Feeds `stream` in chunks whose sizes come from `seed` (0: all at once).
Split split(std::string_view stream, std::size_t max, unsigned seed) {
  server::LineSplitter s(max);
  Split out;
  unsigned x = seed;
  while (!stream.empty()) {
    std::size_t n = stream.size();
    if (seed != 0) {
      x = x * 1103515245u + 12345u;
      n = std::min<std::size_t>(stream.size(), 1 + (x >> 16) % 7);
    }
    out.status = s.feed(stream.substr(0, n), [&](std::string_view line) {
      fuzz::check(line.size() <= max, "line longer than the maximum", line);
      fuzz::check(line.find('\n') == std::string_view::npos, "line holds a LF", line);
      out.lines.emplace_back(line);
      return true;
    });
    stream.remove_prefix(n);
    if (out.status != server::LineSplitter::Status::Ok) break;
  }
  out.buffered = s.buffered();
  return out;
}

void checkFields(std::string_view line) {
  // Both sides implement the same rules: cut at "&", then at the first "=",
  // pieces without "=" skipped, the later key winning.
  const server::Fields f = server::parseFields(line);
  const auto reply = game::online::parseReply(line);
  for (const auto& [key, value] : reply) {
    auto got = f.get(key);
    fuzz::check(got.has_value(), "key the app sees is missing", key);
    fuzz::check(*got == value, "value differs from the app's", key);
  }
  for (const auto& [key, value] : f.items()) {
    fuzz::check(reply.count(std::string(key)) == 1, "key the app does not see", key);
    fuzz::check(value.find('&') == std::string_view::npos, "value holds \"&\"", value);
  }
  // The tail key keeps the rest of the line, "&" included.
  const server::Fields t = server::parseFields(line, "message");
  if (auto m = t.get("message")) {
    fuzz::check(m->data() + m->size() == line.data() + line.size(), "message does not run to the line end", line);
  }
}

void checkPrintable(std::string_view text) {
  const std::string p = server::log::printable(text, 40);
  for (unsigned char c : p) fuzz::check(c >= 0x20 && c < 0x7f, "unprintable byte in a log line", p);
  fuzz::check(p.size() <= 40 * 4 + 3, "printable text past its bound", p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t max = 1 + data[0] % 64;
  const unsigned seed = data[1] | 1u;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 2, size - 2);

  const Split whole = split(stream, max, 0);
  const Split chunked = split(stream, max, seed);
  fuzz::check(whole.status == chunked.status, "chunking changed the outcome");
  fuzz::check(whole.lines == chunked.lines, "chunking changed the lines");
  if (whole.status == server::LineSplitter::Status::Ok)
    fuzz::check(whole.buffered == chunked.buffered, "chunking changed the rest");

  for (const auto& line : whole.lines) checkFields(line);
  checkFields(stream);
  checkPrintable(stream);
  return 0;
}
