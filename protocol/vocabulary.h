// The online protocol's vocabulary, shared by the app, the relay and the game
// server so that none of them spells a name of its own.
//
// A relay line is fields joined by "&", each a key, "=" and a value, the
// "message" field last ("cmd=publish&topic=T&message=M"). Messages are JSON
// objects with a "state" (one of the STATE_ values) and, for most states, a
// "data" object.
#pragma once

#include <string>
#include <string_view>

namespace protocol {

// ---- Topics ----
// Pairings, published by the game server to every waiting device.
inline constexpr std::string_view LOBBY_TOPIC = "android_snooker_battle";
// "snooker_" + name: the game messages that player publishes.
inline constexpr std::string_view GAME_TOPIC_PREFIX = "snooker_";
// "stat_" + name: the player's own status topic; subscribing it claims the
// name, and any publication there tells the player the opponent left.
inline constexpr std::string_view STATUS_TOPIC_PREFIX = "stat_";

inline std::string gameTopic(std::string_view name) { return std::string(GAME_TOPIC_PREFIX).append(name); }
inline std::string statusTopic(std::string_view name) { return std::string(STATUS_TOPIC_PREFIX).append(name); }

// ---- Command words (the value of "cmd") ----
inline constexpr std::string_view CMD_SUBSCRIBE = "subscribe";
inline constexpr std::string_view CMD_UNSUBSCRIBE = "unsubscribe";
inline constexpr std::string_view CMD_PUBLISH = "publish";
inline constexpr std::string_view CMD_KEEP = "keep";    // heartbeat; answered with res=1 in a match
inline constexpr std::string_view CMD_AUTH = "auth";    // the server side proving it holds the secret
inline constexpr std::string_view CMD_ERROR = "error";  // relay to client: a refusal, with a reason

// ---- Keys of a relay line ----
inline constexpr std::string_view KEY_CMD = "cmd";
inline constexpr std::string_view KEY_TOPIC = "topic";
inline constexpr std::string_view KEY_MESSAGE = "message";  // always last: it runs to the line end
inline constexpr std::string_view KEY_RES = "res";          // "1" success, anything else failure
inline constexpr std::string_view KEY_REASON = "reason";
inline constexpr std::string_view KEY_SECRET = "secret";
// On "subscribe" of a status topic: the name's token from the game server,
// which takes the name over from a stale connection still holding it.
inline constexpr std::string_view KEY_TOKEN = "token";

// ---- Reasons of "cmd=error" ----
inline constexpr std::string_view REASON_NOT_OWNER = "not-owner";
inline constexpr std::string_view REASON_SERVER_ONLY = "server-only";
inline constexpr std::string_view REASON_MISSING_TOPIC = "missing-topic";
inline constexpr std::string_view REASON_UNKNOWN_COMMAND = "unknown-command";
inline constexpr std::string_view REASON_LINE_TOO_LONG = "line-too-long";  // then closed
inline constexpr std::string_view REASON_TOO_MANY_SUBSCRIPTIONS = "too-many-subscriptions";
inline constexpr std::string_view REASON_TOO_MANY_NAMES = "too-many-names";
inline constexpr std::string_view REASON_TOO_MANY_COMMANDS = "too-many-commands";  // then closed
inline constexpr std::string_view REASON_NOT_TEXT = "not-text";  // a WebSocket frame that is not text; then closed
// A status claim refused: the name is held by another connection (and no
// valid token came), or the token given does not verify.
inline constexpr std::string_view REASON_NAME_OWNED = "name-owned";
inline constexpr std::string_view REASON_BAD_TOKEN = "bad-token";

// ---- Message states (the value of "state") ----
inline constexpr int STATE_PLACE_CUE_BALL = 1;
inline constexpr int STATE_SYNCHRONOUS = 2;
inline constexpr int STATE_PLAYER_SHOT = 3;
inline constexpr int STATE_REQUEST_CONNECT = 4;  // 4 to 8 are never sent
inline constexpr int STATE_REQUEST_AVAILABLE_DEVICE = 5;
inline constexpr int STATE_REQUEST_CONNECT_TO_DEVICE = 6;
inline constexpr int STATE_REPLY_REQUEST_CONNECT = 7;
inline constexpr int STATE_CONFIRM_CONNECT = 8;
inline constexpr int STATE_PLAYER_QUIT = 9;
inline constexpr int STATE_CHAT = 10;
inline constexpr int STATE_ALL_BALL_SLEEP = 11;
inline constexpr int STATE_GET_PLAYER_STICK_INDEX = 12;
// The striker's own clock ran out: only the striker decides its time-out.
inline constexpr int STATE_TURN_TIME_OUT = 13;
// The striker's clock at the start of its turn, so both sides show the same.
inline constexpr int STATE_TURN_CLOCK = 14;
// The whole table, turn and clock from the side whose link stayed up, for
// the opponent coming back after a drop.
inline constexpr int STATE_RESUME = 15;
// Only an acknowledgement ("ack": the last numbered message taken in order),
// when there is nothing else to carry it.
inline constexpr int STATE_ACK = 16;
inline constexpr int STATE_FIRST = STATE_PLACE_CUE_BALL;
inline constexpr int STATE_LAST = STATE_ACK;

// ---- Fields of a message ----
inline constexpr std::string_view FIELD_STATE = "state";
inline constexpr std::string_view FIELD_DATA = "data";
// A pairing on the lobby ({"uid", "battle_id", "host"}) and a leave notice
// on a status topic ({"uid"}: who left).
inline constexpr std::string_view FIELD_UID = "uid";
inline constexpr std::string_view FIELD_BATTLE_ID = "battle_id";
inline constexpr std::string_view FIELD_HOST = "host";

// "data" of STATE_PLACE_CUE_BALL: where the cue ball was put.
inline constexpr std::string_view FIELD_CUE_BALL_X = "cbX";
inline constexpr std::string_view FIELD_CUE_BALL_Y = "cbY";
// "data" of STATE_PLAYER_SHOT: aim angle, force, and where it met the ball.
inline constexpr std::string_view FIELD_AIM_ANGLE = "r";
inline constexpr std::string_view FIELD_FORCE_X = "xForce";
inline constexpr std::string_view FIELD_FORCE_Y = "yForce";
inline constexpr std::string_view FIELD_CONTACT_X = "ctX";
inline constexpr std::string_view FIELD_CONTACT_Y = "ctY";
// "data" of STATE_SYNCHRONOUS: the resting table as the striker sees it.
inline constexpr std::string_view FIELD_BALLS_POS = "ballsPos";
inline constexpr std::string_view FIELD_DEVICE_W = "deviceW";
inline constexpr std::string_view FIELD_DEVICE_H = "deviceH";
inline constexpr std::string_view FIELD_TABLE_X = "tableX";
inline constexpr std::string_view FIELD_TABLE_Y = "tableY";
inline constexpr std::string_view FIELD_IS_PLAYER_FOULED = "isPlayerFouled";
inline constexpr std::string_view FIELD_MY_BALLS = "myBalls";
inline constexpr std::string_view FIELD_PLAYER_BALLS = "playerBalls";
inline constexpr std::string_view FIELD_MY_BALL_ICONS = "myBallIcons";
inline constexpr std::string_view FIELD_PLAYER_BALL_ICONS = "playerBallIcons";
inline constexpr std::string_view FIELD_BALL_ACTIVE = "ballActive";
// "data" of STATE_TURN_CLOCK: whole seconds left on the striker's clock.
inline constexpr std::string_view FIELD_REMAINING = "remaining";
// A search answer of the game server: the device's token for its name.
inline constexpr std::string_view FIELD_TOKEN = "token";
// The table model a frame is played on: a member of the data of
// STATE_GET_PLAYER_STICK_INDEX, STATE_PLAYER_SHOT, STATE_SYNCHRONOUS and
// STATE_RESUME, and the game server's optional search key. Absent means
// classic, so classic frames read as they did before the Pro table.
inline constexpr std::string_view FIELD_MODEL = "model";
inline constexpr std::string_view MODEL_CLASSIC = "classic";
inline constexpr std::string_view MODEL_PRO = "pro";
// "data" of STATE_PLAYER_SHOT on the Pro table: the strike itself (the
// slider's power at most 1, the tip's offsets −1 … 1, the power upgrade's
// scale), which the watcher's table plays again; "r" is the cue angle.
inline constexpr std::string_view FIELD_POWER = "power";
inline constexpr std::string_view FIELD_OFFSET_X = "offsetX";
inline constexpr std::string_view FIELD_OFFSET_Y = "offsetY";
inline constexpr std::string_view FIELD_FORCE_SCALE = "forceScale";
// "data" of STATE_CHAT.
inline constexpr std::string_view FIELD_CHAT_CONTENTS = "contents";
// "data" of STATE_GET_PLAYER_STICK_INDEX: the sender's profile.
inline constexpr std::string_view FIELD_STICK_INDEX = "stickIndex";
inline constexpr std::string_view FIELD_REAL_NAME = "realName";
inline constexpr std::string_view FIELD_GENDER = "gender";
inline constexpr std::string_view FIELD_FB = "fb";
inline constexpr std::string_view FIELD_WINS_LOSES = "winsLoses";

}  // namespace protocol
