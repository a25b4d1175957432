// The opponent's game messages, as the online table handles them: every
// input line is one message from the opponent (the text the relay delivers
// after "message="), handed to the online frame of a fresh eight-ball table
// on which the opponent has the break. The view does what the match scene
// does: a replayed strike runs on the table, and at rest the watcher looks
// for the striker's positions and settles the shot. Whatever the opponent sends,
// nothing may throw, no ball may leave the numbers (a NaN or a position far
// off the table), and everything we send back must be a message with a state.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/net/codec.h"
#include "fuzz_support.h"
#include "game/modes/rules/table_adapter.h"
#include "game/online/match/online_frame.h"
#include "game/shell/constants.h"
#include "game/table/sim/table.h"

namespace {

using game::rules::Player;
using nlohmann::json;

constexpr int kW = 568, kH = 320;
// Table steps a replayed strike gets (a sixth of a second), its contacts fed
// to the rules; then the balls are stopped where they are and the table is
// taken as at rest. A real rest comes a second or more later and would cost
// the run a hundred times the work; the frame sees a table at rest either way.
constexpr int kStepsPerShot = 10;

struct Outbox final : game::PeerLink {
  std::vector<json> sent;
  void publish(const json& m) override { sent.push_back(m); }
};

struct Device final : game::OnlineFrameView {
  game::rules::SeededRandom rng{5};
  game::table::Table table{game::table::makeTableGeometry(kW, kH), game::table::TableOptions{.sinkOnPocket = false}};
  game::rules::GameMode mode = game::rules::GameMode::EightBall;
  game::rules::Match match{mode, rng};
  Outbox outbox;
  game::OnlineFrame frame{table, outbox, *this, kW, kH};
  std::vector<int> icons[2];
  bool closed = false;

  Device() {
    const auto setup = game::table::TableSetup::eightBall();
    table.setUp(setup);
    match.setTurn(Player::Bot);
    frame.reset(match, setup);
    frame.setMatched(true);
  }

  void replayShot(const game::PeerShot& shot) override { frame.strikeReplay(shot); }
  void settleShot(bool shiftOwn) override {
    frame.rebuildWorld(shiftOwn);
    match.endOfShot();
    frame.handleDeferred();
  }
  void ballInPlayChanged(int, bool) override {}
  void trimIcons(Player p, std::size_t keep) override {
    auto& v = icons[p == Player::User ? 0 : 1];
    if (v.size() > keep) v.resize(keep);
  }
  void setIcons(Player p, const std::vector<int>& balls) override { icons[p == Player::User ? 0 : 1] = balls; }
  void resumed(int) override {}
  std::string ownMatchName() const override { return "ann"; }
  std::string opponentMatchName() const override { return "Bob"; }
  void opponentPlaced() override {}
  void chatReceived(const std::string&) override {}
  void opponentQuit() override { closed = true; }
  void opponentTimedOut() override {}
  void opponentClock(int) override {}
  void profileReceived() override {}
  void republishProfile() override {}
  std::vector<int> boardIcons(Player p) const override { return icons[p == Player::User ? 0 : 1]; }
  bool frameClosed() const override { return closed; }
  void log(const std::string&) override {}

  // Runs a moving table on, then brings it to rest and does what the scene
  // does at the end of a shot.
  void play() {
    if (table.shotOver()) return;
    for (int f = 0; f < kStepsPerShot; ++f) {
      table.step();
      for (const game::table::TableEvent& e : table.events()) {
        if (e.kind == game::table::TableEventKind::AtRest) return atRest();
        game::table::performTableEvents(table, game::table::feedMatch(match, e));
      }
    }
    for (const game::table::BallState& b : table.balls())
      if (b.active) table.setBallPosition(b.index, b.position);
    table.cancelRestWatch();
    atRest();
  }
  void atRest() {
    if (frame.adoptHeldResume()) return;
    if (match.turn() == Player::User) {
      // The striker publishes its positions until the watcher answers.
      for (int tick = 0; tick < 5 && !frame.restTick(); ++tick) {}
      settleShot(true);
      return;
    }
    frame.watchForSync();
  }
};

void checkTable(const Device& d) {
  const game::TableBox& box = d.frame.box();
  for (const game::table::BallState& b : d.table.balls()) {
    if (!b.active) continue;
    fuzz::check(std::isfinite(b.position.x) && std::isfinite(b.position.y), "a ball at no number",
                std::to_string(b.index));
    // In play means on the cloth, give or take the pockets' depth.
    const double slack = box.width;
    fuzz::check(b.position.x > box.x - slack && b.position.x < box.x + box.width + slack &&
                    b.position.y > box.y - slack && b.position.y < box.y + box.height + slack,
                "a ball far off the table", std::to_string(b.position.x) + "," + std::to_string(b.position.y));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Device d;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  while (!in.empty()) {
    auto lf = in.find('\n');
    std::string_view message = in.substr(0, lf);
    in = lf == std::string_view::npos ? std::string_view() : in.substr(lf + 1);
    if (!message.empty() && message.back() == '\r') message.remove_suffix(1);
    // The relay's text as the online client decodes it: JSON objects only.
    const auto m = engine::net::decodeJson(message);
    if (!m || !m->is_object()) continue;
    d.frame.handleMessage(*m);
    d.play();
    checkTable(d);
  }
  for (const json& m : d.outbox.sent) {
    // As the online client writes it on the relay line.
    fuzz::check(m.is_object() && m.contains("state") && m["state"].is_number_integer(),
                "we sent a message without a state", m.dump());
    engine::net::encodeJson(m);
  }
  json dump = json::object();
  d.frame.dump(dump);
  dump.dump(-1, ' ', false, json::error_handler_t::replace);
  // FUZZ_VERBOSE=1: the frame's state after each input, to see what the messages did.
  static const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "%s\n", dump.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
  return 0;
}
