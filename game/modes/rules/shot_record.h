#pragma once

#include <vector>

// The shot record both modes keep: who shoots, whether the shot is a foul,
// whether the turn passes, and the object balls the cue ball touched.

namespace rules {

enum class Player { User, Bot };

inline Player opponent(Player p) { return p == Player::User ? Player::Bot : Player::User; }
// "user" or "bot".
const char* playerName(Player p);

struct ShotRecord {
  Player currentPlayer = Player::User;
  bool isFoul = false;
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
};

// The type of an object ball by number: "solid" (1–7), "eightBall" (8), "stripe" (9–15).
const char* ballName(int ball);

// The foul text: "You fouled!" for the user, "Bot fouled!" for the bot.
const char* foulText(Player shooter);

// The words a user's legal pot may praise with, and how many cheers each side has.
inline constexpr const char* kPraiseWords[] = {"Great!", "Nice!", "Well Done!", "Good Job!"};
inline constexpr int kUserCheers = 5;  // the catalogue's yeahs
inline constexpr int kBotCheers = 3;   // the catalogue's yeahs2
inline constexpr int kCheerDelayMs = 400;
inline constexpr int kApplauseDelayMs = 800;
inline constexpr const char* kApplauseSound = "niceShotSFX";

}  // namespace rules
