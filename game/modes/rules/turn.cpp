/*
 * Settles the turn when a shot ends and builds the events shared by the modes. settleShot reads
 * the shot record, changes the player if the turn passes, and resets the record for the next shot,
 * so the events must be built from values read before the reset.
 */
#include "game/modes/rules/turn.h"

namespace game::rules {

GameEvents settleShot(ShotRecord& shot, const TurnHandover& h) {
  GameEvents out{ShotOver{}};
  const Player shooter = shot.currentPlayer;

  // An earlier foul keeps its cause. The hit list tells no contact from a wrong first hit, so it
  // has to be read before clearHits.
  if (!shot.isFoul && h.wrongFirstHit)
    shot.foul(shot.hitsOf(shooter).empty() ? FoulKind::NoContact : FoulKind::WrongFirstHit);
  shot.clearHits();

  if (shot.isFoul) {
    // isFoul set without a cause came from outside the rules.
    if (shot.foulKind == FoulKind::None) shot.foulKind = FoulKind::Reported;
    out.push_back(Foul{shooter, shot.foulKind});
    shot.turnPasses = true;
  }

  if (shot.turnPasses) {
    const Player next = opponent(shooter);
    shot.currentPlayer = next;
    out.push_back(TurnPasses{next});
    if (next == Player::User && h.halos) out.push_back(Halos{*h.halos});
    if (shot.isFoul) {
      out.push_back(BallInHand{next, next == Player::Bot ? h.botPlaceCandidates : std::vector<int>{}});
    }
    if (next == Player::Bot) out.push_back(BotToShoot{h.botShootCandidates});
  } else {
    // Back to the default, so the next shot must earn the turn again.
    shot.turnPasses = true;
    out.push_back(TurnKept{shooter});
    if (shooter == Player::User) {
      if (h.halos) out.push_back(Halos{*h.halos});
    } else {
      out.push_back(BotToShoot{h.botShootCandidates});
    }
  }

  shot.isFoul = false;
  shot.foulKind = FoulKind::None;
  return out;
}

void appendPotCheers(GameEvents& out, Player shooter, Random& rng) {
  if (shooter == Player::User) {
    out.push_back(Praise{rng.below(kPraiseWords)});
    // Cheers are numbered from 1: with five of them below gives 0 to 4, so this gives 1 to 5.
    out.push_back(Cheer{Player::User, 1 + rng.below(kUserCheers), kCheerDelayMs});
    out.push_back(Applause{kApplauseDelayMs});
  } else {
    out.push_back(Cheer{Player::Bot, 1 + rng.below(kBotCheers), kCheerDelayMs});
  }
}

FrameOver frameResult(bool userWins, int userPotted, int userShots) {
  return FrameOver{userWins, userPotted, userShots, FrameEnd::Decided};
}

}  // namespace game::rules
