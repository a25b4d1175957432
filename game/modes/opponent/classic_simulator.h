#pragma once
// The search's simulation on the classic table (game/table/sim): each shot is
// played in a fresh table::Table holding only the balls of the layout.

#include "game/modes/opponent/simulation.h"
#include "game/table/sim/table.h"

namespace opponent {

// The shape the search reads, from the classic table's geometry.
TableShape classicShape(const table::TableGeometry& g);

// The cue ball and the object balls still in play on a real table.
Layout layoutOf(const table::Table& t);

// The stroke as the classic table takes it: MAX_FORCE × power along the
// direction, side spin as the couple of that force applied off the centre.
// The search's simulations strike through this too, so the shot chosen is
// the shot played. False when the table refuses (cue ball in hand or gone).
bool strikeClassic(table::Table& t, const Strike& s);

class ClassicSimulator final : public ShotSimulator {
public:
    // `materials` gives the frame's cushion and ball materials (its rack is ignored).
    ClassicSimulator(table::TableGeometry geometry, table::TableSetup materials);

    const TableShape& shape() const override { return shape_; }
    Outcome simulate(const Layout& layout, const Strike& strike, Until until,
                     const std::function<bool(const Outcome&)>& stop = {}) override;

private:
    table::TableGeometry geometry_;
    table::TableSetup materials_;
    TableShape shape_;
};

}  // namespace opponent
