#pragma once
// Headless frames of eight-ball or nine-ball through the real rules and the
// real table: the bot plays the bot's side, and the user's side is played by
// the same bot logic or by a seeded random striker. The seed varies the break
// (and every shot of the random striker), so frames differ from one another.

#include <cstdint>
#include <map>
#include <string>

#include "game/table/sim/table_model.h"

namespace selfplay {

enum class Mode { EightBall, NineBall };
enum class UserSide { Bot, Random };

struct Options {
    Mode mode = Mode::EightBall;
    UserSide user = UserSide::Bot;
    table::TableKind table = table::TableKind::Classic;  // the model the frames run on
    double screenW = 480;
    double screenH = 320;
    int shotCap = 300;            // a frame without an end after this many shots is stuck
    int stepCapPerShot = 60 * 120;  // a shot still moving after 120 simulated seconds stalls
};

struct FrameResult {
    bool finished = false;    // the black (eight-ball) or the nine decided it
    bool userWon = false;
    bool stalled = false;     // a shot never came to rest, or a strike was refused
    int shots = 0;
    int userShots = 0;
    int legalPots = 0;        // own-group balls, targets and the deciding ball when it wins
    int fouls = 0;            // shots that ended in a foul
    std::map<std::string, int> foulsByKind;  // cueBall, wrongBall, wrongFirstHit, noContact
    int ballsOffTable = 0;    // balls still in the world outside the cushions (must be 0)
    int ballsInHandBot = 0;
    std::int64_t steps = 0;   // physics steps of 1/60 s
    int modelStalls = 0;      // shots the table model itself had to stop (no rest found)
};

// One frame. The same options and seed give the same result.
FrameResult playFrame(const Options& o, std::uint32_t seed);

}  // namespace selfplay
