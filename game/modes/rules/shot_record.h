#pragma once

#include <vector>

// The shot record both modes keep: who shoots, whether the shot is a foul
// and why, whether the turn passes, and the object balls the cue ball touched.

namespace game::rules {

// Why a shot is a foul: the first cause seen in the shot. Reported: the foul
// was set from outside the rules (the online peer's record of its shot).
enum class FoulKind { None, CueBallPocketed, WrongBall, WrongFirstHit, NoContact, TimeOut, Reported };

enum class Player { User, Bot };

inline Player opponent(Player p) { return p == Player::User ? Player::Bot : Player::User; }
// "user" or "bot".
const char* playerName(Player p);

struct ShotRecord {
  Player currentPlayer = Player::User;
  bool isFoul = false;
  FoulKind foulKind = FoulKind::None;  // None until the first cause of a foul
  bool turnPasses = true;
  // Ball numbers in order of contact, one entry per contact. Eight-ball reads
  // the first entry's type (ballName), nine-ball its number.
  std::vector<int> userHits;
  std::vector<int> botHits;

  std::vector<int>& hitsOf(Player p) { return p == Player::User ? userHits : botHits; }
  const std::vector<int>& hitsOf(Player p) const { return p == Player::User ? userHits : botHits; }
  void clearHits() {
    userHits.clear();
    botHits.clear();
  }
  // Marks the shot a foul; the first cause is the one kept.
  void foul(FoulKind why) {
    isFoul = true;
    if (foulKind == FoulKind::None) foulKind = why;
  }
};

// The type of an object ball by number: "solid" (1–7), "eightBall" (8), "stripe" (9–15).
const char* ballName(int ball);

// How many praise words a user's legal pot draws from, and how many cheers each side has.
inline constexpr int kPraiseWords = 4;
inline constexpr int kUserCheers = 5;
inline constexpr int kBotCheers = 3;
inline constexpr int kCheerDelayMs = 400;
inline constexpr int kApplauseDelayMs = 800;

}  // namespace game::rules
