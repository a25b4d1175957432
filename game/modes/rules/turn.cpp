#include "game/modes/rules/turn.h"

#include "game/modes/rules/accuracy.h"

namespace rules {

Effects settleShot(ShotRecord& shot, const TurnHandover& h) {
  Effects out{fx::plain(EffectKind::PlaceAimSensors), fx::plain(EffectKind::EnableTouch)};
  const Player shooter = shot.currentPlayer;

  if (!shot.isFoul && h.wrongFirstHit) shot.isFoul = true;
  shot.clearHits();

  if (shot.isFoul) {
    out.push_back(fx::showFoulText(foulText(shooter)));
    out.push_back(fx::plain(EffectKind::RespotCueBall));
    shot.turnPasses = true;
  }
  out.push_back(fx::plain(EffectKind::ResetCue));
  out.push_back(fx::plain(EffectKind::ResetStrikePoint));

  if (shot.turnPasses) {
    if (shooter == Player::User) {
      out.push_back(fx::plain(EffectKind::ShowBotCue));
      shot.currentPlayer = Player::Bot;
      out.push_back(fx::blinkPlayerText(2));
    } else {
      out.push_back(fx::plain(EffectKind::ShowUserCue));
      out.push_back(fx::plain(EffectKind::ShowShotControls));
      out.push_back(fx::plain(EffectKind::ResetCue));
      shot.currentPlayer = Player::User;
      out.push_back(fx::plain(EffectKind::ResetPlayerText));
      if (h.halos) out.push_back(fx::showHalos(*h.halos));
    }
    const Player next = shot.currentPlayer;
    if (shot.isFoul) {
      out.push_back(fx::ballInHand(next, next == Player::Bot ? h.botPlaceCandidates : std::vector<int>{}));
    }
    if (next == Player::Bot) out.push_back(fx::botShoots(h.botShootCandidates));
  } else {
    shot.turnPasses = true;
    if (shooter == Player::User) {
      out.push_back(fx::plain(EffectKind::ShowShotControls));
      if (h.halos) out.push_back(fx::showHalos(*h.halos));
    } else {
      out.push_back(fx::botShoots(h.botShootCandidates));
    }
  }

  shot.isFoul = false;
  return out;
}

void appendPotCheers(Effects& out, Player shooter, Random& rng) {
  if (shooter == Player::User) {
    out.push_back(fx::showPraise(kPraiseWords[rng.below(4)]));
    out.push_back(fx::playCheer(Player::User, 1 + rng.below(kUserCheers), kCheerDelayMs));
    out.push_back(fx::playSound(kApplauseSound, kApplauseDelayMs));
  } else {
    out.push_back(fx::playCheer(Player::Bot, 1 + rng.below(kBotCheers), kCheerDelayMs));
  }
}

Effect frameResult(bool userWins, int userPotted, int userShots) {
  const std::string acc = frameAccuracy(userWins, userPotted, userShots);
  return userWins ? fx::winFrame(acc, userShots) : fx::loseFrame(acc, userShots);
}

}  // namespace rules
