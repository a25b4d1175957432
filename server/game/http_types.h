// Plain request/answer records between the HTTP layer and the handlers.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace server::game {

struct HttpRequest {
  std::string method;                                      // "GET", "POST", ...
  std::string path;                                        // percent-decoded
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
  std::string body;
  std::string contentType;
  std::string acceptEncoding;  // the Accept-Encoding header

  // First value of `key` in the query, then in a form body.
  std::optional<std::string> param(const std::string& key) const;
  std::vector<std::pair<std::string, std::string>> form;  // decoded urlencoded body, if any
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string allow;                                         // the Allow header of a 405: the methods the path takes
  std::vector<std::pair<std::string, std::string>> headers;  // any others
};

HttpResponse textResponse(int status, std::string body);
HttpResponse jsonResponse(int status, std::string body);

// Decodes %XX escapes and '+' (a space in a query component). Returns
// nullopt on a malformed escape.
std::optional<std::string> percentDecode(std::string_view in);
// Splits "a=1&b=2" into decoded pairs; a piece without "=" is a key with an
// empty value. Returns nullopt on a malformed escape.
std::optional<std::vector<std::pair<std::string, std::string>>> parseQuery(std::string_view in);

}  // namespace server::game
