#pragma once
// The relay's line protocol as the app speaks it: command lines out, reply
// fields in. Pure functions, no socket.
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/vocabulary.h"

namespace game::online {

using ::protocol::GAME_TOPIC_PREFIX;
using ::protocol::LOBBY_TOPIC;
using ::protocol::STATUS_TOPIC_PREFIX;

using ReplyFields = std::map<std::string, std::string>;

// Cuts a reply at every "&", each piece at its first "=" (pieces without
// one are skipped); a later key replaces an earlier one. Empty text: no
// fields.
ReplyFields parseReply(std::string_view text);

// JSON text of a relay message: compact, control characters escaped (one
// line), and every "&" written as \u0026 so the message survives the
// "&"-separated reply that carries it.
std::string encodeRelayMessage(const nlohmann::json& message);

// One command line with its CR LF, or "" for a word the relay does not
// know or a topic holding a line end. "subscribe"/"unsubscribe" carry the topic, "publish" the topic and
// the message, "keep" nothing; a "subscribe" with a token carries it too
// (a status claim that proves the name is ours).
std::string formatCommand(std::string_view cmd, std::string_view topic = {},
                          const nlohmann::json& message = nlohmann::json::object(), std::string_view token = {});

}  // namespace game::online
