#pragma once
// The search's simulation on the classic table (game/table/sim): each shot is
// played in a fresh game::table::Table holding only the balls of the layout.

#include "game/modes/opponent/model_simulator.h"  // layoutOf, for any model
#include "game/modes/opponent/simulation.h"
#include "game/table/sim/table.h"

namespace game::opponent {

// The shape the search reads, from the classic table's geometry.
TableShape classicShape(const game::table::TableGeometry& g);

// The stroke as the classic table takes it: MAX_FORCE × power along the
// direction, side spin as the couple of that force applied off the centre.
// The search's simulations strike through this too, so the shot chosen is
// the shot played. False when the table refuses (cue ball in hand or gone).
bool strikeClassic(game::table::Table& t, const Strike& s);

class ClassicSimulator final : public ShotSimulator {
 public:
  // `materials` gives the frame's cushion and ball materials (its rack is ignored).
  ClassicSimulator(game::table::TableGeometry geometry, game::table::TableSetup materials);

  const TableShape& shape() const override { return shape_; }
  Outcome simulate(const Layout& layout, const Strike& strike, Until until,
                   const std::function<bool(const Outcome&)>& stop = {}) override;

 private:
  game::table::TableGeometry geometry_;
  game::table::TableSetup materials_;
  TableShape shape_;
};

}  // namespace game::opponent
