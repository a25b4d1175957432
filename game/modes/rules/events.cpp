/*
 * Turns game events into text for tests and logs. describe writes the kind's name, then lets
 * std::visit pick the Describer overload for the event held and puts the fields in braces; the
 * event printers go through it. The names come from a table indexed by EventKind, which kindOf
 * takes from the variant's index, so the variant, the enum and the table must keep one order.
 */
#include "game/modes/rules/events.h"

#include <sstream>

namespace game::rules {

namespace {

// The comma is added from the second element on: {1, 2, 3} gives "[1,2,3]" and an empty list "[]".
std::string list(const std::vector<int>& v) {
  std::string s = "[";
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s + "]";
}

// std::visit needs an overload for each alternative of the variant, so a new event without one
// here stops the build.
struct Describer {
  std::ostringstream& os;
  void operator()(const BallSunk& e) { os << "ball=" << e.ball << (e.potSound ? " potSound" : ""); }
  void operator()(const BallPotted& e) { os << playerName(e.player) << " ball=" << e.ball; }
  void operator()(const Praise& e) { os << "word=" << e.word; }
  void operator()(const Cheer& e) { os << playerName(e.player) << " index=" << e.index << " delayMs=" << e.delayMs; }
  void operator()(const Applause& e) { os << "delayMs=" << e.delayMs; }
  void operator()(const PocketFlash& e) { os << "pocket=" << e.pocket; }
  void operator()(const FrameOver& e) {
    os << (e.userWon ? "user won" : "user lost") << " potted=" << e.userPotted << " shots=" << e.userShots
       << (e.how == FrameEnd::Conceded ? " conceded" : "");
  }
  // There are no fields to write, so describe gives "ShotOver{}".
  void operator()(const ShotOver&) {}
  void operator()(const Foul& e) { os << playerName(e.shooter) << ' ' << foulKindName(e.kind); }
  void operator()(const TurnPasses& e) { os << "to=" << playerName(e.to); }
  void operator()(const TurnKept& e) { os << playerName(e.player); }
  void operator()(const Halos& e) { os << list(e.balls); }
  void operator()(const BallInHand& e) { os << playerName(e.player) << ' ' << list(e.candidates); }
  void operator()(const BotToShoot& e) { os << list(e.candidates); }
  void operator()(const TargetBall& e) { os << "ball=" << e.ball; }
};

}  // namespace

std::vector<EventKind> kindsOf(const GameEvents& events) {
  std::vector<EventKind> v;
  v.reserve(events.size());
  for (const GameEvent& e : events) v.push_back(kindOf(e));
  return v;
}

const char* eventKindName(EventKind k) {
  static const char* names[] = {"BallSunk",    "BallPotted", "Praise",     "Cheer",      "Applause",
                                "PocketFlash", "FrameOver",  "ShotOver",   "Foul",       "TurnPasses",
                                "TurnKept",    "Halos",      "BallInHand", "BotToShoot", "TargetBall"};
  const auto i = static_cast<std::size_t>(k);
  // An index past the table gives "?" instead of a read out of bounds.
  return i < std::size(names) ? names[i] : "?";
}

const char* foulKindName(FoulKind k) {
  switch (k) {
    case FoulKind::None:
      return "none";
    case FoulKind::CueBallPocketed:
      return "cueBallPocketed";
    case FoulKind::WrongBall:
      return "wrongBall";
    case FoulKind::WrongFirstHit:
      return "wrongFirstHit";
    case FoulKind::NoContact:
      return "noContact";
    case FoulKind::TimeOut:
      return "timeOut";
    case FoulKind::Reported:
      return "reported";
  }
  return "?";
}

std::string describe(const GameEvent& e) {
  std::ostringstream os;
  os << eventKindName(kindOf(e)) << '{';
  std::visit(Describer{os}, e);
  os << '}';
  return os.str();
}

// GoogleTest finds PrintTo by argument-dependent lookup. GameEvent is a std::variant, but its
// template arguments bring this namespace into the lookup, so the printers must stay in it.
void PrintTo(const GameEvent& e, std::ostream* os) { *os << describe(e); }
void PrintTo(EventKind k, std::ostream* os) { *os << eventKindName(k); }
std::ostream& operator<<(std::ostream& os, const GameEvent& e) { return os << describe(e); }

}  // namespace game::rules
