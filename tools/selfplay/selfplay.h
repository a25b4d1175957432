#pragma once
// Headless frames of eight-ball or nine-ball through the real rules and the
// real table. Each side is played by a level (Easy: the game's own bot;
// Normal, Hard: the search opponent of game/modes/opponent) or, for the
// user's side, by a seeded random striker. The seed varies the break (and
// every shot of the random striker and the levels' human-like error), so
// frames differ from one another.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/modes/opponent/opponent.h"
#include "game/table/sim/table_model.h"

namespace selfplay {

enum class Mode { EightBall, NineBall };
// The user's side of the old invocations: the bot's logic (Easy) or a random striker.
enum class UserSide { Bot, Random };
// Who breaks: the user's side every frame (as in the game), or the sides in
// turn (even seeds the user's side, odd seeds the bot's), for a fair match.
enum class Breaks { User, Alternate };

struct Options {
  Mode mode = Mode::EightBall;
  UserSide user = UserSide::Bot;
  // The level of each side; the user's side plays randomly when `user` is Random.
  game::opponent::Level userLevel = game::opponent::Level::Easy;
  game::opponent::Level botLevel = game::opponent::Level::Easy;
  Breaks breaks = Breaks::User;
  game::table::TableKind table = game::table::TableKind::Classic;
  double screenW = 480;
  double screenH = 320;
  int shotCap = 300;              // a frame without an end after this many shots is stuck
  int stepCapPerShot = 60 * 120;  // a shot still moving after 120 simulated seconds stalls
};

// The figures of one side (index 0 the user's, 1 the bot's).
struct SideResult {
  int shots = 0;
  int legalPots = 0;
  int fouls = 0;
  bool broke = false;           // this side broke the frame
  bool ranOut = false;          // ... and won it without the other side taking a shot
  std::vector<double> thinkMs;  // wall time of each decision (placement included)
  int outOfTime = 0;            // decisions the search's wall-clock guard cut short
};

struct FrameResult {
  bool finished = false;  // the black (eight-ball) or the nine decided it
  bool userWon = false;
  bool stalled = false;  // a shot never came to rest, or a strike was refused
  int shots = 0;
  int userShots = 0;
  int legalPots = 0;                       // own-group balls, targets and the deciding ball when it wins
  int fouls = 0;                           // shots that ended in a foul
  std::map<std::string, int> foulsByKind;  // cueBall, wrongBall, wrongFirstHit, noContact
  int ballsOffTable = 0;                   // balls still in the world outside the cushions (must be 0)
  int ballsInHandBot = 0;
  std::int64_t steps = 0;  // physics steps of 1/60 s
  SideResult side[2];      // user's side, bot's side
};

// One frame. The same options and seed give the same result (think times aside).
FrameResult playFrame(const Options& o, std::uint32_t seed);

}  // namespace selfplay
