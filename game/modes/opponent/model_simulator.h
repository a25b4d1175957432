#pragma once
// The search's simulation on any table model (table_model.h): each shot is
// played in a fresh model of the frame's kind holding only the balls of the
// layout, struck through strikeModel as the frame strikes. The classic
// frames keep ClassicSimulator (its strike goes through the world's own
// couple), so their decisions stay as they were; the Pro table plays here.

#include <memory>

#include "game/modes/opponent/simulation.h"
#include "game/table/sim/table_model.h"

namespace game::opponent {

// The cue ball and the object balls still in play on any model.
Layout layoutOf(const game::table::TableModel& t);

// The stroke as the player's cue gives it: the stick behind the ball on the
// line of `direction`, `side` and `follow` as the tip's offsets. False when
// the model refuses it (cue ball in hand or gone).
bool strikeModel(game::table::TableModel& t, const Strike& s);

class ModelSimulator final : public ShotSimulator {
 public:
  // The shape is measured once on an empty table of that kind: the full
  // stroke's speed and how far a ball runs from it.
  ModelSimulator(game::table::TableKind kind, game::table::TableGeometry geometry, game::table::TableSetup setup);

  const TableShape& shape() const override { return shape_; }
  Outcome simulate(const Layout& layout, const Strike& strike, Until until,
                   const std::function<bool(const Outcome&)>& stop = {}) override;

 private:
  game::table::TableKind kind_;
  game::table::TableGeometry geometry_;
  game::table::TableSetup setup_;
  TableShape shape_;
};

}  // namespace game::opponent
