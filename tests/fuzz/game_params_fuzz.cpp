// Every game-server handler's parameter decoding, without the network. The
// first byte picks the path, the second the method and whether the body is a
// form; the rest is "QUERY\nBODY", decoded as the HTTP layer decodes it. An
// answer must never be a 500 (a handler that threw) and a JSON answer must
// be valid JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "game_server_fixture.h"
#include "http_types.h"

namespace {

constexpr const char* kPaths[] = {
    "/api/reg.php",
    "/api/battle.php",
    "/api/sex.php",
    "/api/online_num.php",
    "/api/get_info.php",
    "/api/score.php",
    "/api/account.php",
    "/api/push.php",
    "/api/a.php",
    "/api/top.php",
    "/wall/",
    "/wall/icon.png",
    "/api/",
    "/",
};
constexpr const char* kMethods[] = {"GET", "POST", "HEAD", "PUT"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::GameServerFixture fixture(20000);
  if (size < 2) return 0;
  server::game::HttpRequest req;
  std::string path = kPaths[data[0] % std::size(kPaths)];
  req.method = kMethods[data[1] % std::size(kMethods)];
  const bool form = (data[1] >> 2) & 1;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  auto nl = rest.find('\n');
  std::string_view query = rest.substr(0, nl);
  std::string_view body = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  // Paths under the wall take the rest of the query's first piece as a name.
  if (path == "/wall/") {
    auto amp = query.find('&');
    path += std::string(query.substr(0, amp));
  }
  req.path = path;
  auto q = server::game::parseQuery(query);
  if (!q) return 0;  // the HTTP layer answers 400 itself
  req.query = std::move(*q);
  req.body = std::string(body);
  if (form) {
    req.contentType = "application/x-www-form-urlencoded";
    auto f = server::game::parseQuery(body);
    if (!f) return 0;
    req.form = std::move(*f);
  }
  const server::game::HttpResponse r = fixture.server().handle(req);
  fuzz::check(r.status != 500, "a handler failed", r.body);
  fuzz::check(r.status >= 200 && r.status < 600, "status out of range", std::to_string(r.status));
  if (r.contentType == "application/json")
    fuzz::check(nlohmann::json::accept(r.body), "JSON answer that does not parse", r.body);
  return 0;
}
