#pragma once
// App-wide constants under the names the game's modules use. Values that
// depend on the screen (_W, _H, CUEBALL_X, CUEBALL_Y) and those that come from
// settings (IP, PORT) live in Globals instead.
#include <array>
#include <string_view>

#include "protocol/vocabulary.h"

namespace game {

inline constexpr int CUE_PATH_LEN = 500;           // aim line length from the cue ball
inline constexpr int CUE_MOVE_DIST = 80;           // cue slide-back at full power
inline constexpr double MAX_FORCE = 28;            // newtons on the cue ball at full power
inline constexpr int POOL_RADIUS = 100;            // strike point chooser disc, online scene
inline constexpr int PLAYER_SHOT_TIMEOUT = 45;     // seconds on the online shot clock
inline constexpr double POWER_FACTOR = 1;          // factor on the bot's full-power reference
inline constexpr int MAX_TIMEOUT_FOUL = 2;         // time-outs that lose an online match
inline constexpr int MAX_MESSAGE_LENGTH = 36;      // bytes of an edited quick message
inline constexpr int PAGE_NUM = 4;                 // stage pages
inline constexpr int IND_PAD = 40;                 // page indicator spacing
inline constexpr int LEVEL_NUM = 15;               // levels per arcade stage
inline constexpr int COLUMN = 5;                   // level grid columns
inline constexpr int ROW = 3;                      // level grid rows
inline constexpr int STICK_SLICE = 3;              // wins per further cue stick
inline constexpr int HEART_BEAT_INTERVAL = 60000;  // ms between relay keep-alives
// In a match the heartbeat is short, so that a dead link is noticed on both
// sides within three of them (the relay answers each one there).
inline constexpr int MATCH_HEART_BEAT_INTERVAL = 5000;
inline constexpr int RELAY_SILENT_BEATS = 3;

// Relay message kinds, as the protocol defines them.
using ::protocol::STATE_ALL_BALL_SLEEP;
using ::protocol::STATE_ACK;
using ::protocol::STATE_CHAT;
using ::protocol::STATE_CONFIRM_CONNECT;
using ::protocol::STATE_GET_PLAYER_STICK_INDEX;
using ::protocol::STATE_PLACE_CUE_BALL;
using ::protocol::STATE_PLAYER_QUIT;
using ::protocol::STATE_PLAYER_SHOT;
using ::protocol::STATE_REPLY_REQUEST_CONNECT;
using ::protocol::STATE_REQUEST_AVAILABLE_DEVICE;
using ::protocol::STATE_REQUEST_CONNECT;
using ::protocol::STATE_REQUEST_CONNECT_TO_DEVICE;
using ::protocol::STATE_RESUME;
using ::protocol::STATE_SYNCHRONOUS;
using ::protocol::STATE_TURN_CLOCK;
using ::protocol::STATE_TURN_TIME_OUT;

// App-wide event names and client result types.
inline constexpr std::string_view EVENT_UPDATE = "posUpdateEvent";
inline constexpr std::string_view EVENT_CLOCK_TIMEOUT = "playerTimesUp";
inline constexpr std::string_view CLIENT_NETWORK_ERROR = "clientNetworkError";
inline constexpr std::string_view CLIENT_SOCKET_CREATE_FAILED = "socketCreateFailed";
inline constexpr std::string_view CLIENT_AVAILABLE_PLAYER_FOUND = "availablePlayerFound";
inline constexpr std::string_view CLIENT_AVAILABLE_PLAYER_NOT_FOUNT = "availablePlayerNotFound";
inline constexpr std::string_view CLIENT_PUBLISH_CONTENTS = "clientPublishContents";
inline constexpr std::string_view CLIENT_DEVICE_REGISTERED = "clientDeviceRegistered";
inline constexpr std::string_view CLIENT_GET_ONLINE_PLAYER_NUM = "clientGetOnlineNum";
inline constexpr std::string_view CLIENT_MY_INFO_RECEIVED = "clientMyInfoReceived";
inline constexpr std::string_view CLIENT_IS_NAME_VALID = "clientIsNameValid";
// In a match: the relay link dropped and the client is reconnecting
// (params.windowMs), it is back with the match's topics, or the window
// passed without it.
inline constexpr std::string_view CLIENT_RELAY_LOST = "clientRelayLost";
inline constexpr std::string_view CLIENT_RELAY_BACK = "clientRelayBack";
inline constexpr std::string_view CLIENT_RELAY_GONE = "clientRelayGone";
// In a match: the relay refused our name (params.reason): another device
// holds it. The match is no longer ours.
inline constexpr std::string_view CLIENT_NAME_REFUSED = "clientNameRefused";
// The relay's notice that the opponent's connection closed (it may come back).
inline constexpr std::string_view CLIENT_OPPONENT_LINK_LOST = "clientOpponentLinkLost";
// How long a dropped link may take to come back before the frame ends as a quit.
inline constexpr int RECONNECT_WINDOW_MS = 60000;

// Red, green, blue from 0 to 1.
struct Rgb {
  double r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A vertical gradient fill, top colour to bottom colour.
struct VerticalGradient {
  Rgb top;
  Rgb bottom;
};

// Gold fill of headline and statistics texts.
inline constexpr VerticalGradient PAINT{{0.94, 0.8, 0.5}, {0.7, 0.4, 0.2}};

// App-wide event names without a constant of their own.
inline constexpr std::string_view BACK_TO_PREV_SCENE_EVENT = "backToPrevScene";

// The reminder notification scheduled at every launch.
inline constexpr double REMINDER_DELAY_SECONDS = 86000;
inline constexpr std::string_view REMINDER_ALERT = "Your friends invite you to play billiards game!";
inline constexpr int REMINDER_BADGE = 1;
inline constexpr std::string_view REMINDER_SOUND = "SFX/win.mp3";
inline constexpr std::string_view REMINDER_CUSTOM_MSG = "bar";  // custom data key "msg"

// The connectivity alert of isNetworkAvailable.
inline constexpr std::string_view NO_NETWORK_TITLE = "Connect to INTERNET";
inline constexpr std::string_view NO_NETWORK_TEXT =
    "There is no network, if you want to play ONLINE game, please check your network.";
inline constexpr std::array<std::string_view, 2> NO_NETWORK_BUTTONS{"OK", "Quit to set"};

// Audio channel reserved for music; nothing else plays on it.
inline constexpr int MUSIC_CHANNEL = 1;
inline constexpr int MENU_MUSIC_FADE_IN_MS = 3000;

}  // namespace game
