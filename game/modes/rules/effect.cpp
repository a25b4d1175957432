/*
 * Builds the effects that the rules hand out as plain data, and turns them into text for logs and
 * tests. The builders in fx start from plain, which sets only the kind, and then fill the fields
 * that kind uses, so the others keep the defaults of Effect. Fields are shared between kinds: text
 * carries a praise word, a sound name, an accuracy or a foul message, so a reader must look at
 * kind first. describe prints them without knowing which kind uses which.
 */
#include "game/modes/rules/effect.h"

#include <sstream>
#include <utility>

namespace rules {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind lacking a name. A value outside the enum falls through to "?".
const char* effectKindName(EffectKind kind) {
  switch (kind) {
    case EffectKind::SinkBall: return "SinkBall";
    case EffectKind::AddPotted: return "AddPotted";
    case EffectKind::ShowPraise: return "ShowPraise";
    case EffectKind::PlayCheer: return "PlayCheer";
    case EffectKind::PlaySound: return "PlaySound";
    case EffectKind::Flash: return "Flash";
    case EffectKind::WinFrame: return "WinFrame";
    case EffectKind::LoseFrame: return "LoseFrame";
    case EffectKind::PlaceAimSensors: return "PlaceAimSensors";
    case EffectKind::EnableTouch: return "EnableTouch";
    case EffectKind::ShowFoulText: return "ShowFoulText";
    case EffectKind::RespotCueBall: return "RespotCueBall";
    case EffectKind::ResetCue: return "ResetCue";
    case EffectKind::ResetStrikePoint: return "ResetStrikePoint";
    case EffectKind::ShowBotCue: return "ShowBotCue";
    case EffectKind::ShowUserCue: return "ShowUserCue";
    case EffectKind::ShowShotControls: return "ShowShotControls";
    case EffectKind::BlinkPlayerText: return "BlinkPlayerText";
    case EffectKind::ResetPlayerText: return "ResetPlayerText";
    case EffectKind::ShowHalos: return "ShowHalos";
    case EffectKind::BallInHand: return "BallInHand";
    case EffectKind::BotShoots: return "BotShoots";
    case EffectKind::ShowTargetArrow: return "ShowTargetArrow";
  }
  return "?";
}

// Kind and player are printed for every effect, the other fields only when non-zero or non-empty.
// An index of 0 therefore looks the same as one never set. Balls 3 and 5 appear as balls=[3,5],
// and quotes inside text are not escaped.
std::string describe(const Effect& e) {
  std::ostringstream os;
  os << effectKindName(e.kind) << "{player=" << playerName(e.player);
  if (e.ball) os << " ball=" << e.ball;
  if (e.pocket) os << " pocket=" << e.pocket;
  if (e.index) os << " index=" << e.index;
  if (e.delayMs) os << " delayMs=" << e.delayMs;
  if (e.count) os << " count=" << e.count;
  if (e.flag) os << " flag";
  if (!e.text.empty()) os << " text=\"" << e.text << '"';
  if (!e.balls.empty()) {
    os << " balls=[";
    for (std::size_t i = 0; i < e.balls.size(); ++i) os << (i ? "," : "") << e.balls[i];
    os << ']';
  }
  os << '}';
  return os.str();
}

// GoogleTest looks for a function of this name when it prints a value, so a failed comparison
// shows the describe text instead of raw bytes.
void PrintTo(const Effect& e, std::ostream* os) { *os << describe(e); }
std::ostream& operator<<(std::ostream& os, const Effect& e) { return os << describe(e); }

namespace fx {
Effect plain(EffectKind kind) {
  Effect e;
  e.kind = kind;
  return e;
}
// The general-purpose flag holds the pot sound choice here, and describe shows it as a bare "flag"
// only when true.
Effect sinkBall(int ball, bool potSound) {
  Effect e = plain(EffectKind::SinkBall);
  e.ball = ball;
  e.flag = potSound;
  return e;
}
Effect addPotted(Player p, int ball) {
  Effect e = plain(EffectKind::AddPotted);
  e.player = p;
  e.ball = ball;
  return e;
}
Effect showPraise(std::string word) {
  Effect e = plain(EffectKind::ShowPraise);
  e.text = std::move(word);
  return e;
}
// index and delayMs are stored as given, without a range check; a zero in either is left out of
// the description.
Effect playCheer(Player p, int index, int delayMs) {
  Effect e = plain(EffectKind::PlayCheer);
  e.player = p;
  e.index = index;
  e.delayMs = delayMs;
  return e;
}
Effect playSound(std::string name, int delayMs) {
  Effect e = plain(EffectKind::PlaySound);
  e.text = std::move(name);
  e.delayMs = delayMs;
  return e;
}
Effect flash(int pocket) {
  Effect e = plain(EffectKind::Flash);
  e.pocket = pocket;
  return e;
}
// The accuracy arrives already formatted and is kept as text; count holds the number of strokes.
// loseFrame fills the same fields, so only the kind tells the two results apart.
Effect winFrame(std::string accuracy, int totalCues) {
  Effect e = plain(EffectKind::WinFrame);
  e.text = std::move(accuracy);
  e.count = totalCues;
  return e;
}
Effect loseFrame(std::string accuracy, int totalCues) {
  Effect e = plain(EffectKind::LoseFrame);
  e.text = std::move(accuracy);
  e.count = totalCues;
  return e;
}
Effect showFoulText(std::string text) {
  Effect e = plain(EffectKind::ShowFoulText);
  e.text = std::move(text);
  return e;
}
// The label number travels in index, the same field playCheer uses for its own number.
Effect blinkPlayerText(int label) {
  Effect e = plain(EffectKind::BlinkPlayerText);
  e.index = label;
  return e;
}
Effect showHalos(std::vector<int> balls) {
  Effect e = plain(EffectKind::ShowHalos);
  e.balls = std::move(balls);
  return e;
}
// Either player can receive the cue ball, so the player is a parameter here, whereas botShoots
// sets Player::Bot itself. In both, the candidates keep the order they were passed in.
Effect ballInHand(Player p, std::vector<int> candidates) {
  Effect e = plain(EffectKind::BallInHand);
  e.player = p;
  e.balls = std::move(candidates);
  return e;
}
Effect botShoots(std::vector<int> candidates) {
  Effect e = plain(EffectKind::BotShoots);
  e.player = Player::Bot;
  e.balls = std::move(candidates);
  return e;
}
Effect showTargetArrow(int ball) {
  Effect e = plain(EffectKind::ShowTargetArrow);
  e.ball = ball;
  return e;
}
}  // namespace fx

}  // namespace rules
