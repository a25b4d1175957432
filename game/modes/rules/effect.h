#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "game/modes/rules/shot_record.h"

// What the rules ask the scene to do, in the order the scene must do it. The
// rules never draw or play anything; a scene walks the list and turns each
// effect into its sprites, sounds, tweens and overlays.

namespace rules {

enum class EffectKind {
  SinkBall,            // ball: take it off the table (velocity (1, 1), 200 ms fade, then
                       // deactivate); flag: play the pot sound
  AddPotted,           // player, ball: the ball's icon onto that player's board
  ShowPraise,          // text: the praise word, for a user's legal pot
  PlayCheer,           // player, index (1-based), delayMs: user → catalogue yeahs, bot → yeahs2
  PlaySound,           // text: sound name, delayMs after now
  Flash,               // pocket: the flash effect at that pocket's centre
  WinFrame,            // text: accuracy ("%5.2f"), count: userShots (totalCues). The
                       // scene ends the frame: advert, clock, applause, world paused,
                       // rest watch and blink cancelled, saved counters, overlay with
                       // accuracy, totalCues and the clock's time
  LoseFrame,           // as WinFrame, with the crowd sound and the lose overlay
  PlaceAimSensors,     // aim sensors back onto the balls still on the table
  EnableTouch,         // touchIsAvailable = true
  ShowFoulText,        // text: the whole text, e.g. "You fouled!"
  RespotCueBall,       // alpha 1, start spot, scale s
  ResetCue,            // resetCue
  ResetStrikePoint,    // resetStrikePoint
  ShowBotCue,          // the cue shows "cue1"
  ShowUserCue,         // the cue shows the equipped stick
  ShowShotControls,    // the user's shot controls become visible
  BlinkPlayerText,     // index: 1 for "Me", 2 for "Bot"
  ResetPlayerText,     // cancel the label blink, both labels at full opacity
  ShowHalos,           // balls: the balls whose halo shows (empty: none)
  BallInHand,          // player: who places; balls: the bot's placement candidates
  BotShoots,           // balls: the bot's target candidates, in order
  ShowTargetArrow,     // ball: the ball the arrow points at
};

struct Effect {
  EffectKind kind{};
  Player player = Player::User;
  int ball = 0;
  int pocket = 0;
  int index = 0;
  int delayMs = 0;
  int count = 0;
  bool flag = false;
  std::string text;
  std::vector<int> balls;

  friend bool operator==(const Effect&, const Effect&) = default;
};

using Effects = std::vector<Effect>;

const char* effectKindName(EffectKind kind);
std::string describe(const Effect& e);
// So test failures print readable effects.
void PrintTo(const Effect& e, std::ostream* os);
std::ostream& operator<<(std::ostream& os, const Effect& e);

// Builders that keep call sites short and the field use consistent.
namespace fx {
Effect sinkBall(int ball, bool potSound);
Effect addPotted(Player p, int ball);
Effect showPraise(std::string word);
Effect playCheer(Player p, int index, int delayMs);
Effect playSound(std::string name, int delayMs);
Effect flash(int pocket);
Effect winFrame(std::string accuracy, int totalCues);
Effect loseFrame(std::string accuracy, int totalCues);
Effect showFoulText(std::string text);
Effect blinkPlayerText(int label);
Effect showHalos(std::vector<int> balls);
Effect ballInHand(Player p, std::vector<int> candidates);
Effect botShoots(std::vector<int> candidates);
Effect showTargetArrow(int ball);
Effect plain(EffectKind kind);
}  // namespace fx

}  // namespace rules
