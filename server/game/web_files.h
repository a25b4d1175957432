// The browser build of the game, served by the game server under /play/ so
// that the page's HTTP calls go to its own origin.
#pragma once

#include <optional>
#include <string>

#include "http_types.h"

namespace server::game {

inline constexpr std::string_view kWebRoute = "/play/";

// Answers a request for /play or /play/...: the files of `root` (one flat
// folder; "/play/" is pool.html). A NAME.gz beside a file is sent instead,
// gzip-encoded, to a client that takes gzip. The page is never cached
// without asking again; a file asked for with a version (?v=...) is
// immutable. Nothing (nullopt) for other paths.
std::optional<HttpResponse> serveWebFile(const std::string& root, const HttpRequest& req);

}  // namespace server::game
