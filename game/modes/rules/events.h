#pragma once

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "game/modes/rules/accuracy.h"
#include "game/modes/rules/shot_record.h"

// What happened in a frame, as the rules see it, in the order it happened.
// The rules say nothing of sprites, sounds or texts: a view turns each event
// into what the player sees and hears, and builds every text itself.

namespace game::rules {

// A ball left the table; potSound: the pot sound plays (not for the black).
struct BallSunk {
  int ball = 0;
  bool potSound = true;
  friend bool operator==(const BallSunk&, const BallSunk&) = default;
};
// The ball counts for `player` and shows on that player's board.
struct BallPotted {
  Player player = Player::User;
  int ball = 0;
  friend bool operator==(const BallPotted&, const BallPotted&) = default;
};
// A user's legal pot earns a praise word (0..kPraiseWords-1).
struct Praise {
  int word = 0;
  friend bool operator==(const Praise&, const Praise&) = default;
};
// A legal pot's cheer: index 1..kUserCheers for the user, 1..kBotCheers for the bot.
struct Cheer {
  Player player = Player::User;
  int index = 1;
  int delayMs = 0;
  friend bool operator==(const Cheer&, const Cheer&) = default;
};
// The applause after a user's legal pot.
struct Applause {
  int delayMs = 0;
  friend bool operator==(const Applause&, const Applause&) = default;
};
// A fast pot: the pocket (1–6) flashes.
struct PocketFlash {
  int pocket = 0;
  friend bool operator==(const PocketFlash&, const PocketFlash&) = default;
};

enum class FrameEnd { Decided, Conceded };

// The frame is over. The numbers are the user's as they stood when it was
// decided (the deciding nine-ball pot is not counted yet).
struct FrameOver {
  bool userWon = false;
  int userPotted = 0;
  int userShots = 0;
  FrameEnd how = FrameEnd::Decided;
  // The "%5.2f" accuracy the result shows.
  std::string accuracy() const { return frameAccuracy(userWon, userPotted, userShots); }
  friend bool operator==(const FrameOver&, const FrameOver&) = default;
};

// The balls have stopped: the table takes aim sensors again and touch comes back.
struct ShotOver {
  friend bool operator==(const ShotOver&, const ShotOver&) = default;
};
// The shot was a foul by `shooter`; the cue ball goes back on its spot.
struct Foul {
  Player shooter = Player::User;
  FoulKind kind = FoulKind::Reported;
  friend bool operator==(const Foul&, const Foul&) = default;
};
// The turn goes to `to`.
struct TurnPasses {
  Player to = Player::User;
  friend bool operator==(const TurnPasses&, const TurnPasses&) = default;
};
// `player` shoots again.
struct TurnKept {
  Player player = Player::User;
  friend bool operator==(const TurnKept&, const TurnKept&) = default;
};
// The user's turn begins: these balls' halos show (empty: none).
struct Halos {
  std::vector<int> balls;
  friend bool operator==(const Halos&, const Halos&) = default;
};
// `player` places the cue ball; for the bot, the balls it may play.
struct BallInHand {
  Player player = Player::User;
  std::vector<int> candidates;
  friend bool operator==(const BallInHand&, const BallInHand&) = default;
};
// The bot is to strike, at one of these balls in scoring order.
struct BotToShoot {
  std::vector<int> candidates;
  friend bool operator==(const BotToShoot&, const BotToShoot&) = default;
};
// Nine-ball, the user's turn: the ball to hit first.
struct TargetBall {
  int ball = 0;
  friend bool operator==(const TargetBall&, const TargetBall&) = default;
};

using GameEvent = std::variant<BallSunk, BallPotted, Praise, Cheer, Applause, PocketFlash, FrameOver, ShotOver, Foul,
                               TurnPasses, TurnKept, Halos, BallInHand, BotToShoot, TargetBall>;
using GameEvents = std::vector<GameEvent>;

// The event's kind, in the variant's order: for tests and logs.
enum class EventKind {
  BallSunk,
  BallPotted,
  Praise,
  Cheer,
  Applause,
  PocketFlash,
  FrameOver,
  ShotOver,
  Foul,
  TurnPasses,
  TurnKept,
  Halos,
  BallInHand,
  BotToShoot,
  TargetBall
};
inline EventKind kindOf(const GameEvent& e) { return static_cast<EventKind>(e.index()); }
std::vector<EventKind> kindsOf(const GameEvents& events);
const char* eventKindName(EventKind k);
const char* foulKindName(FoulKind k);

std::string describe(const GameEvent& e);
// So test failures print readable events.
void PrintTo(const GameEvent& e, std::ostream* os);
void PrintTo(EventKind k, std::ostream* os);
std::ostream& operator<<(std::ostream& os, const GameEvent& e);

// The first event of type T in `events`, if any.
template <class T>
const T* firstOf(const GameEvents& events) {
  for (const GameEvent& e : events)
    if (const T* t = std::get_if<T>(&e)) return t;
  return nullptr;
}

}  // namespace game::rules
