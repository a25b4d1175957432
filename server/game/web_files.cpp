/*
 * Turns a request path into one file of a flat folder and a complete response held in memory.
 * serveWebFile tests the route, then the method, then the name, and reads the disk only after all
 * three pass. The helpers settle which names are allowed, their content type and whether a
 * compressed sibling may be sent.
 */
#include "web_files.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <string_view>

namespace server::game {
namespace {

constexpr std::string_view kPage = "pool.html";

// One flat folder: names of letters, digits, ".", "-" and "_", not starting
// with a dot, so no request reaches outside it.
bool plainName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
  // bytes above 127.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
  return true;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  // The length test guards the subtraction: for "a" and ".js", 1 - 3 would wrap to a huge position
  // and substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

const char* contentTypeOf(std::string_view name) {
  if (endsWith(name, ".html")) return "text/html; charset=utf-8";
  if (endsWith(name, ".js")) return "text/javascript";
  if (endsWith(name, ".wasm")) return "application/wasm";
  if (endsWith(name, ".png")) return "image/png";
  if (endsWith(name, ".json")) return "application/json";
  return "application/octet-stream";
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool takesGzip(std::string_view acceptEncoding) {
  // "gzip" as a token; "gzip;q=0" is a refusal.
  for (std::size_t at = 0; (at = acceptEncoding.find("gzip", at)) != std::string_view::npos; at += 4) {
    std::string_view rest = acceptEncoding.substr(at + 4);
    std::size_t end = rest.find(',');
    std::string_view params = rest.substr(0, end);
    // "gzip;q=0, br" leaves ";q=0" and is refused, while "gzip;q=0.5" also contains "q=0." and is
    // accepted.
    if (params.find("q=0") != std::string_view::npos && params.find("q=0.") == std::string_view::npos) return false;
    return true;
  }
  return false;
}

}  // namespace

std::optional<HttpResponse> serveWebFile(const std::string& root, const HttpRequest& req) {
  std::string_view path(req.path);
  const std::string_view bare = kWebRoute.substr(0, kWebRoute.size() - 1);
  if (path == bare) {
    // Relative addresses in the page need the slash.
    HttpResponse r = textResponse(301, "moved\n");
    r.headers.emplace_back("Location", std::string(kWebRoute));
    return r;
  }
  if (path.substr(0, kWebRoute.size()) != kWebRoute) return std::nullopt;
  if (req.method != "GET") {
    HttpResponse r = textResponse(405, "method not allowed\n");
    r.allow = "GET";
    return r;
  }
  std::string_view name = path.substr(kWebRoute.size());
  if (name.empty()) name = kPage;
  if (!plainName(name)) return textResponse(404, "not found\n");
  const std::string file = root + "/" + std::string(name);
  HttpResponse r;
  r.contentType = contentTypeOf(name);
  std::optional<std::string> body;
  // Without a .gz file body stays nullopt and the else branch reads the plain one, so the encoding
  // header goes out only with compressed bytes.
  if (takesGzip(req.acceptEncoding) && (body = readFile(file + ".gz")))
    r.headers.emplace_back("Content-Encoding", "gzip");
  else
    body = readFile(file);
  if (!body) return textResponse(404, "not found\n");
  r.body = std::move(*body);
  r.headers.emplace_back("Vary", "Accept-Encoding");
  // The page is excluded even with ?v=, so browsers keep revalidating it and can pick up a
  // replaced one.
  const bool versioned = name != kPage && req.param("v").has_value();
  r.headers.emplace_back("Cache-Control", versioned ? "public, max-age=31536000, immutable" : "no-cache");
  return r;
}

}  // namespace server::game
