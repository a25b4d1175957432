/*
 * Cuts one protocol line into key and value views and looks keys up among them, copying no text.
 */
#include "common/line_codec.h"

namespace server {

std::optional<std::string_view> Fields::get(std::string_view key) const {
  // Searching from the back lets the last of several equal keys win: "a=1&a=2" gives "2".
  for (auto it = items_.rbegin(); it != items_.rend(); ++it)
    if (it->first == key) return it->second;
  return std::nullopt;
}

Fields parseFields(std::string_view line, std::string_view tailKey) {
  Fields out;
  while (!line.empty()) {
    auto amp = line.find('&');
    std::string_view piece = line.substr(0, amp);
    auto eq = piece.find('=');
    if (eq != std::string_view::npos) {
      std::string_view key = piece.substr(0, eq);
      if (!tailKey.empty() && key == tailKey) {
        // Cut from line, not piece, so later "&" stay in the value; eq fits both because they
        // start at the same byte.
        out.items_.emplace_back(key, line.substr(eq + 1));
        break;
      }
      out.items_.emplace_back(key, piece.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    line.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace server
