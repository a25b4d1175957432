#pragma once
// What the table reports after each step: the shot watch's view of the
// physics world's contacts, plus the table's own timed changes. A view turns
// these into sounds and sprites; the mode's rules read the hits and pockets.

#include <cstdint>
#include <vector>

namespace game::table {

enum class TableEventKind {
  CueBallContact,   // any "began" contact of the cue ball (ball, cushion or pocket): the collision sound
  CueBallHit,       // the cue ball touched object ball `ball`; one per contact, in the order reported
  CueBallPocketed,  // the cue ball touched pocket `pocket` at `speed`; velocity set to (1, 1), fading
  BallPocketed,     // object ball `ball` touched pocket `pocket`; `speed` as it entered
  CushionHit,       // `ball` (0: the cue ball) hit a cushion at relative `speed`
  BallSinking,      // sinkBall(`ball`) ran: fade over kSinkFadeMs to kSinkAlpha and kSinkScale
  BallSunk,         // the fade of `ball` ended: its body is inactive and asleep
  AtRest,           // the rest watch found every ball asleep; aim sensors are back on the balls
  BallContact,      // Pro table: balls `ball` and `other` met at normal `speed` (the click's loudness)
};

const char* eventKindName(TableEventKind k);

// Ball 0 is the cue ball; object balls carry their number.
inline constexpr int kCueBall = 0;

// What a contact's other body was, for CueBallContact.
enum class ContactWith { Ball, Cushion, Pocket };

struct TableEvent {
  TableEventKind kind{};
  int ball = kCueBall;
  int pocket = 0;    // 1–6 for pocket events
  double speed = 0;  // content units per second
  // CueBallHit: the shot's first contact with an object ball;
  // CueBallPocketed: the first pocket contact since the cue ball was respotted.
  bool first = false;
  ContactWith with = ContactWith::Ball;  // CueBallContact
  int other = 0;  // CueBallContact: the ball's or pocket's number, 0 for a cushion; BallContact: the other ball
  std::int64_t frame = 0;  // the step that produced it, counted from setUp

  friend bool operator==(const TableEvent&, const TableEvent&) = default;
};

using TableEvents = std::vector<TableEvent>;

// The fade of a sunk ball (and of a pocketed cue ball).
inline constexpr double kSinkFadeMs = 200;
inline constexpr double kSinkAlpha = 0;
inline constexpr double kSinkScale = 0.3;

}  // namespace game::table
