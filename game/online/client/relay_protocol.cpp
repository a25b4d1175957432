/*
 * Builds the text lines sent to the relay and splits its replies into a key-value map. Both
 * directions hinge on "&" as the separator: formatCommand passes JSON through encodeRelayMessage,
 * so parseReply can later take the message as one piece. Refused input yields an empty string,
 * which callers must check before sending.
 */
#include "game/online/client/relay_protocol.h"

#include "engine/net/codec.h"

namespace game::online {

ReplyFields parseReply(std::string_view text) {
  ReplyFields fields;
  std::size_t start = 0;
  // With "a=1&", start reaches text.size(); the last piece is then empty, is skipped, and the loop
  // breaks.
  while (start <= text.size() && !text.empty()) {
    const std::size_t amp = text.find('&', start);
    const std::string_view piece =
        text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const std::size_t eq = piece.find('=');
    // Only the first "=" splits, so "a=b=c" stores "b=c" under "a".
    if (eq != std::string_view::npos) fields[std::string(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return fields;
}

std::string encodeRelayMessage(const nlohmann::json& message) {
  const std::string text = engine::net::encodeJson(message);
  std::string out;
  out.reserve(text.size());
  // Outside strings JSON has no "&", so replacing every one keeps the text valid.
  for (char c : text) {
    if (c == '&')
      out += "\\u0026";
    else
      out.push_back(c);
  }
  return out;
}

std::string formatCommand(std::string_view cmd, std::string_view topic, const nlohmann::json& message,
                          std::string_view token) {
  // A line end inside a topic would smuggle a second command onto the wire.
  if (topic.find_first_of("\r\n") != std::string_view::npos) return {};
  // An "&" in the token would begin another field. The check runs for every command, even those
  // that send no token.
  if (token.find_first_of("\r\n&") != std::string_view::npos) return {};
  namespace p = ::protocol;
  std::string line = "cmd=";
  if (cmd == p::CMD_SUBSCRIBE || cmd == p::CMD_UNSUBSCRIBE) {
    line.append(cmd).append("&topic=").append(topic);
    if (cmd == p::CMD_SUBSCRIBE && !token.empty()) line.append("&token=").append(token);
  } else if (cmd == p::CMD_PUBLISH) {
    line.append(cmd).append("&topic=").append(topic).append("&message=").append(encodeRelayMessage(message));
  } else if (cmd == p::CMD_KEEP) {
    line.append(cmd);
  } else {
    return {};
  }
  line += "\r\n";
  return line;
}

}  // namespace game::online
