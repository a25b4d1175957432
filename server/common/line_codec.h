// The relay's line protocol: lines end with CR LF; a line is fields joined by
// "&", each field a key, "=" and a value ("cmd=publish&topic=T&message=M").
// The parsing rules are the app's: cut at every "&", cut each piece at its
// first "=", skip pieces without "=", a later key replaces an earlier one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

// Splits a byte stream into lines. A line ends at LF; one CR right before the
// LF is dropped too (the app's reader does the same), so "a\r\n" and "a\n"
// both give "a". Lines may span any number of feeds.
class LineSplitter {
 public:
  enum class Status {
    Ok,       // every byte consumed; an unterminated rest is kept for the next feed
    TooLong,  // a line grew past the maximum; the stream is unusable from here
    Stopped,  // the callback asked to stop; bytes after that line were discarded
  };

  explicit LineSplitter(std::size_t maxLineBytes) : max_(maxLineBytes) {}

  // Calls onLine(std::string_view line) -> bool for each complete line, in
  // order; returning false stops at once. A view is valid only during its call.
  template <class OnLine>
  Status feed(std::string_view chunk, OnLine&& onLine);

  std::size_t buffered() const { return partial_.size(); }
  std::size_t maxLineBytes() const { return max_; }
  // Frees the rest buffer's memory (an idle connection then holds none).
  void shrink() {
    if (partial_.empty()) std::string().swap(partial_);
  }

 private:
  static std::string_view trimCR(std::string_view s) {
    if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
    return s;
  }
  std::size_t max_;
  std::string partial_;
};

// The fields of one line, as views into it (valid while the line lives).
class Fields {
 public:
  // Later pieces with the same key win.
  std::optional<std::string_view> get(std::string_view key) const;
  std::string_view getOr(std::string_view key, std::string_view fallback = {}) const {
    auto v = get(key);
    return v ? *v : fallback;
  }
  bool empty() const { return items_.empty(); }
  const std::vector<std::pair<std::string_view, std::string_view>>& items() const { return items_; }

 private:
  friend Fields parseFields(std::string_view, std::string_view);
  std::vector<std::pair<std::string_view, std::string_view>> items_;
};

// Parses a line by the app's rules. When `tailKey` is not empty, the first
// piece whose key is `tailKey` takes the whole rest of the line as its value,
// "&" included, and parsing ends there: this is how a sender's last field
// (the relay's "message") survives holding "&".
Fields parseFields(std::string_view line, std::string_view tailKey = {});

// ---------------------------------------------------------------------------

template <class OnLine>
LineSplitter::Status LineSplitter::feed(std::string_view chunk, OnLine&& onLine) {
  while (!chunk.empty()) {
    auto lf = chunk.find('\n');
    if (lf == std::string_view::npos) {
      // Past the maximum only a CR may wait for its LF.
      std::size_t n = partial_.size() + chunk.size();
      if (n > max_ + 1 || (n == max_ + 1 && chunk.back() != '\r')) return Status::TooLong;
      partial_.append(chunk);
      return Status::Ok;
    }
    bool go;
    if (partial_.empty()) {
      std::string_view line = trimCR(chunk.substr(0, lf));
      if (line.size() > max_) return Status::TooLong;
      go = onLine(line);
    } else {
      if (partial_.size() + lf > max_ + 1) return Status::TooLong;
      partial_.append(chunk.substr(0, lf));
      std::string line = std::move(partial_);
      partial_.clear();
      std::string_view view = trimCR(line);
      if (view.size() > max_) return Status::TooLong;
      go = onLine(view);
    }
    chunk.remove_prefix(lf + 1);
    if (!go) return Status::Stopped;
  }
  return Status::Ok;
}

}  // namespace server
