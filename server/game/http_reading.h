// The HTTP layer's side of one request apart from the socket: the parser
// with the server's limits, what a finished read of it comes to, and the
// answer as it goes on the wire. The server's sessions use these; so can
// anything that reads requests from memory.
#pragma once

#include <string>

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "game_config.h"
#include "http_types.h"

namespace server::game {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;
using WireResponse = boost::beast::http::response<boost::beast::http::string_body>;

// Sets the header and body limits on a fresh parser.
void applyLimits(RequestParser& parser, const HttpLimits& limits);

struct ReadOutcome {
  enum class Kind {
    Request,  // `request` goes to the handler
    Refuse,   // answered `status` with `body`, then the connection closes
    Close,    // the connection ends without an answer
  };
  Kind kind = Kind::Close;
  HttpRequest request;
  int status = 0;
  std::string body;
  bool keepAlive = false;  // Request: the client keeps the connection
  unsigned version = 11;   // Request: the client's HTTP version
};

// What a read that ended with `ec` on `parser` comes to.
ReadOutcome readOutcome(boost::beast::error_code ec, RequestParser& parser, const HttpLimits& limits);

// `out` as written for a client of HTTP `version`.
WireResponse wireResponse(const HttpResponse& out, unsigned version, bool keepAlive);

}  // namespace server::game
