#pragma once
// The aim hint's lines after a contact on a table that takes both strike axes:
// where the object ball goes (along the line of centres) and where the cue
// ball ends up going once its spin has taken hold. Plain geometry on content
// units, no drawing.
//
// The cue ball's spin is taken as it leaves the tip: a tip offset h above
// centre gives it a forward spin of 5 h / (2 R) of its speed (follow above,
// draw below, a natural roll at 0.4 R). Right after the contact it keeps only
// the part of its velocity across the line of centres; the cloth then brings
// it to (5 v + 2 w) / 7, w the velocity its spin would roll it at.

#include <optional>

#include "game/table/sim/geometry.h"

namespace game {

struct Segment {
  game::table::Point from;
  game::table::Point to;
};

struct AfterContact {
  Segment objectBall;              // from the object ball's centre
  std::optional<Segment> cueBall;  // from the ghost ball; none when it stops dead
};

// `from` the cue ball's centre, `ghost` where it stands at the contact, `object`
// the object ball's centre; `tipHeight` the tip's offset above centre in ball
// radii (negative: below). Each segment is `segment` long but ends within
// `hintLength` of `from`; nothing when no length is left or the centres coincide.
std::optional<AfterContact> afterContact(game::table::Point from, game::table::Point ghost, game::table::Point object,
                                         double tipHeight, double hintLength, double segment);

}  // namespace game
