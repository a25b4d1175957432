/*
 * Builds the JSON text by hand on a string stream. Each toJson opens the object, lets shotFields
 * write the part both modes share, then adds its own fields and the closing brace. The commas
 * depend on that order: shotFields begins without one, and whatever follows it begins with one.
 */
#include "game/modes/rules/state_json.h"

#include <sstream>
#include <vector>

namespace game::rules {

namespace {

// A stream prints a bool as 1 or 0 by default, which JSON would read as a number.
const char* boolText(bool b) { return b ? "true" : "false"; }

// hitNames picks how the hit lists are written: hits 3, 8 become "solid","eightBall" when true and
// 3,8 when false.
void shotFields(std::ostringstream& os, const ShotRecord& shot, bool hitNames) {
  auto list = [&](const std::vector<int>& hits) {
    os << '[';
    for (std::size_t i = 0; i < hits.size(); ++i) {
      if (i) os << ',';
      if (hitNames)
        os << '"' << ballName(hits[i]) << '"';
      else
        os << hits[i];
    }
    os << ']';
  };
  os << "\"currentPlayer\":\"" << playerName(shot.currentPlayer) << "\",\"isFoul\":" << boolText(shot.isFoul)
     << ",\"turnPasses\":" << boolText(shot.turnPasses) << ",\"userHits\":";
  list(shot.userHits);
  os << ",\"botHits\":";
  list(shot.botHits);
}

// Begins with a comma, so it must follow another field.
void groupField(std::ostringstream& os, const char* key, Group g) {
  os << ",\"" << key << "\":";
  if (g == Group::None)
    os << "null";
  else
    os << '"' << groupName(g) << '"';
}

// Ball 0 means none and is written as null.
void ballField(std::ostringstream& os, const char* key, int ball) {
  os << ",\"" << key << "\":";
  if (ball == 0)
    os << "null";
  else
    os << ball;
}

}  // namespace

std::string toJson(const EightBallState& s) {
  std::ostringstream os;
  os << '{';
  shotFields(os, s.shot, true);
  groupField(os, "userGroup", s.userGroup);
  groupField(os, "botGroup", s.botGroup);
  os << ",\"userPotted\":" << s.userPotted << ",\"botPotted\":" << s.botPotted
     << ",\"groupJustSet\":" << boolText(s.groupJustSet) << ",\"userShots\":" << s.userShots
     << ",\"frameOver\":" << boolText(s.frameOver) << '}';
  return os.str();
}

std::string toJson(const NineBallState& s) {
  std::ostringstream os;
  os << '{';
  shotFields(os, s.shot, false);
  ballField(os, "targetBall", s.targetBall);
  ballField(os, "shotTarget", s.shotTarget);
  os << ",\"breakPot\":" << boolText(s.breakPot) << ",\"userPotted\":" << s.userPotted
     << ",\"botPotted\":" << s.botPotted << ",\"userShots\":" << s.userShots
     << ",\"frameOver\":" << boolText(s.frameOver) << '}';
  return os.str();
}

}  // namespace game::rules
