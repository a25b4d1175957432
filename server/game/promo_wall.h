// The cross-promotion list answered by POST /api/a.php, and its icons served
// under /wall/<name>. Loaded once at start; the list's text is fixed at load
// so that every answer is byte-identical (the app compares MD5 digests).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace server::game {

class PromoWall {
 public:
  // `file` is a JSON object {"apps": [{"icon": "x.png", "url": "...", "desc": "..."}]};
  // icons are read from the folder "wall" beside it. `baseUrl` prefixes the
  // icon addresses ("http://127.0.0.1:8080"). Throws std::runtime_error.
  PromoWall(const std::string& file, const std::string& baseUrl);

  // The JSON array [{"img", "url", "desc"}, ...].
  const std::string& listJson() const { return listJson_; }
  // Icon bytes for a name that is on the list; nothing for any other name.
  const std::string* icon(const std::string& name) const;

  static constexpr const char* kIconRoute = "/wall/";

 private:
  std::string listJson_;
  std::map<std::string, std::string> icons_;
};

}  // namespace server::game
