#include "game/modes/opponent/opponent_turn.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "game/modes/opponent/classic_simulator.h"
#include "game/modes/opponent/model_simulator.h"
#include "game/table/sim/table.h"

namespace game::opponent {

LevelParams turnParams(Level level, game::table::TableKind table) {
  LevelParams p = paramsFor(level, table);
  p.wallLimitMs = 0;  // a replay must not depend on the machine's speed
  return p;
}

std::unique_ptr<ShotSimulator> makeSimulator(game::table::TableKind kind, const game::table::TableGeometry& g,
                                             const game::table::TableSetup& materials) {
  if (kind == game::table::TableKind::Classic) return std::make_unique<ClassicSimulator>(g, materials);
  return std::make_unique<ModelSimulator>(kind, g, materials);
}

bool strikeOn(game::table::TableModel& t, const Strike& s) {
  if (t.kind() == game::table::TableKind::Classic) return strikeClassic(static_cast<game::table::Table&>(t), s);
  return strikeModel(t, s);
}

struct OpponentTurn::State {
  std::mutex m;
  std::condition_variable cv;
  std::atomic<bool> done{false};
  std::atomic<bool> placed{false};
  Vec at;
  Decision decision;
};

OpponentTurn::OpponentTurn(TurnRequest request)
    : state_(std::make_shared<State>()), placeFirst_(request.placeFirst) {
  if (!placeFirst_) {
    state_->at = request.layout.cue;  // the cue ball stays where it is
    state_->placed = true;
  }
  // The worker owns its request and shares only the state, so a turn given
  // up (the scene hidden, the frame restarted) may finish after us.
  std::thread([state = state_, r = std::move(request)] {
    const auto sim = makeSimulator(r.table, r.geometry, r.materials);
    game::rules::SeededRandom random(r.seed);
    Opponent bot(turnParams(r.level, r.table), *sim, random);
    Layout layout = r.layout;
    if (r.placeFirst) {
      // The spot draws nothing from the source: the shot's error is as for any turn.
      layout.cue = bot.choosePlacement(layout, r.view);
      {
        std::lock_guard<std::mutex> lock(state->m);
        state->at = layout.cue;
        state->placed = true;
      }
      state->cv.notify_all();
    }
    Decision d = r.isBreak ? bot.chooseBreak(layout, r.view) : bot.chooseShot(layout, r.view);
    {
      std::lock_guard<std::mutex> lock(state->m);
      state->decision = std::move(d);
      state->done = true;
    }
    state->cv.notify_all();
  }).detach();
}

OpponentTurn::~OpponentTurn() = default;

bool OpponentTurn::ready() const { return state_->done; }

const Decision& OpponentTurn::decision() {
  std::unique_lock<std::mutex> lock(state_->m);
  state_->cv.wait(lock, [&] { return state_->done.load(); });
  return state_->decision;
}

bool OpponentTurn::strike(game::table::TableModel& t) { return strikeOn(t, decision().strike); }

bool OpponentTurn::placementReady() const { return state_->placed; }

Vec OpponentTurn::placement() {
  std::unique_lock<std::mutex> lock(state_->m);
  state_->cv.wait(lock, [&] { return state_->placed.load(); });
  return state_->at;
}

}  // namespace game::opponent
