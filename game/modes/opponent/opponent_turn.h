#pragma once
// The search's turn in a drawn frame: the decision is worked out on a worker
// thread from copies of the layout, the rules' view and a seed the frame's
// own random source gave, while the frame loop goes on animating the cue.
// Only the step budget bounds the search (no wall-clock guard), so the
// stroke is the same on any machine: a slow one waits for it instead.
//
//   OpponentTurn turn({level, t.kind(), t.geometry(), t.setup(), layoutOf(t), view, false, seed});
//   ... the cue's animation ...
//   const Decision& d = turn.decision();   // blocks only if the search is still running
//   turn.strike(t);
//
// With the ball in hand (`placeFirst`) the same worker chooses the spot and
// then the shot from it: `placement()` is ready well before `decision()`.

#include <cstdint>
#include <memory>

#include "game/modes/opponent/opponent.h"
#include "game/table/sim/table_model.h"

namespace game::opponent {

struct TurnRequest {
  Level level = Level::Hard;  // Normal or Hard
  game::table::TableKind table = game::table::TableKind::Classic;
  game::table::TableGeometry geometry;
  game::table::TableSetup materials;  // the frame's cushions and balls (its rack is ignored)
  Layout layout;
  RulesView view;
  bool isBreak = false;
  // Ball in hand: the worker first chooses where to put the cue ball (the
  // layout's cue is ignored), then the shot from there.
  bool placeFirst = false;
  std::uint32_t seed = 0;  // the human-like error's source
};

// The level's parameters as a frame plays them: the step budget alone.
LevelParams turnParams(Level level, game::table::TableKind table = game::table::TableKind::Classic);

// The simulator of the frame's model: the classic one on the classic table.
std::unique_ptr<ShotSimulator> makeSimulator(game::table::TableKind kind, const game::table::TableGeometry& g,
                                             const game::table::TableSetup& materials);

// Strikes `s` on the frame's table the way the simulator of its kind plays it.
bool strikeOn(game::table::TableModel& t, const Strike& s);

class OpponentTurn {
 public:
  explicit OpponentTurn(TurnRequest request);  // starts the search
  // Leaves a search still running to finish on its own (its result unread).
  ~OpponentTurn();
  OpponentTurn(const OpponentTurn&) = delete;
  OpponentTurn& operator=(const OpponentTurn&) = delete;

  bool ready() const;
  // Waits for the search when it is still running.
  const Decision& decision();
  // Strikes the decision on the frame's table.
  bool strike(game::table::TableModel& t);

  // A turn with the ball in hand: where the cue ball goes, known before the
  // shot's search ends; waits for it when still being worked out.
  bool placesCueBall() const { return placeFirst_; }
  bool placementReady() const;
  Vec placement();

 private:
  struct State;
  std::shared_ptr<State> state_;
  bool placeFirst_ = false;
};

}  // namespace game::opponent
