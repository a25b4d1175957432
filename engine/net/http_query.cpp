// Query strings and the GET/POST shorthands, shared by the native and the
// browser HTTP clients.
#include "engine/net/http.h"

namespace engine::net {

// Works byte by byte, so a UTF-8 character of several bytes becomes several escapes: the two bytes
// C3 A9 turn into %C3%A9.
std::string percentEncode(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // Reading the bytes as unsigned keeps c >> 4 within 0 to 15. A negative char would index outside
  // hex.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string buildQuery(const std::vector<std::pair<std::string, std::string>>& params) {
  std::string q;
  for (const auto& [k, v] : params) {
    // A pair adds at least its '=', so q is empty just before the first pair, even when key and
    // value are both empty strings.
    if (!q.empty()) q.push_back('&');
    q += percentEncode(k);
    q.push_back('=');
    q += percentEncode(v);
  }
  return q;
}

HttpClient::RequestId HttpClient::get(const std::string& url, ResponseHandler onDone) {
  HttpRequest r;
  r.url = url;
  return request(std::move(r), std::move(onDone));
}

HttpClient::RequestId HttpClient::post(const std::string& url, std::string body, ResponseHandler onDone) {
  HttpRequest r;
  r.method = "POST";
  r.url = url;
  r.body = std::move(body);
  return request(std::move(r), std::move(onDone));
}

}  // namespace engine::net
