#pragma once
// What the opponent knows of the rules: which first contacts are legal, which
// pots keep the turn, what wins and what loses the frame, for eight-ball and
// nine-ball as this game plays them. Its own small model of the rules, fed
// from the frame's state by whoever drives the opponent, so the search does
// not reach into the modes' rule objects.

#include <vector>

#include "game/modes/opponent/simulation.h"

namespace game::opponent {

enum class Game { EightBall, NineBall };
enum class Group { None, Solid, Stripe };

// Solid for 1–7, Stripe for 9–15, None otherwise.
Group groupOf(int ball);

// The frame as the side to play sees it.
struct RulesView {
  Game game = Game::EightBall;
  // Eight-ball: the shooter's group (None on an open table) and how many
  // balls of each group are down, whoever sank them.
  Group group = Group::None;
  int ownDown = 0;
  int otherDown = 0;
  // Nine-ball: the ball to hit first, 0 on the break; whether any ball has
  // gone down in the frame yet (before that no first contact is a foul).
  int target = 0;
  bool anyDown = false;

  // The same frame as the other side sees it.
  RulesView forOpponent() const;
};

// The balls a legal shot may hit first and pot to keep the turn, among those
// in `layout`. Eight-ball: the own group, or the black when the group is
// down, or every ball but the black on an open table. Nine-ball: the target
// (the lowest ball on the table while none is set).
std::vector<int> targetBalls(const RulesView& v, const Layout& layout);
// Whether any first contact (or none) is accepted: an open table, a cleared
// group, or a nine-ball frame in which nothing has gone down yet.
bool anyFirstContactLegal(const RulesView& v);

struct Verdict {
  bool foul = false;
  bool wins = false;       // the shooter wins the frame
  bool loses = false;      // the shooter loses it
  bool keepsTurn = false;  // no foul and a ball that counts went down
  int goodPots = 0;        // balls that counted for the shooter
  RulesView next;          // the shooter's view after the shot (meaningful unless the frame ended)
};

// The referee's call on a simulated shot from `before` (the layout it started from).
Verdict judge(const RulesView& v, const Layout& before, const Outcome& o);

}  // namespace game::opponent
