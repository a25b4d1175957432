#include "tools/selfplay/selfplay.h"

#include <cmath>
#include <random>
#include <variant>
#include <vector>

#include "game/modes/bot_driver/bot_turn.h"
#include "game/modes/rules/eight_ball.h"
#include "game/modes/rules/nine_ball.h"
#include "game/modes/rules/table_adapter.h"

namespace selfplay {
namespace {

using rules::Player;

std::vector<int> candidates(const rules::EightBallState& s, Player p) { return rules::candidatesFor(s, p); }
std::vector<int> candidates(const rules::NineBallState& s, Player) { return rules::botCandidates(s); }
std::vector<int> placeCandidates(const rules::EightBallState& s, Player p) { return rules::candidatesFor(s, p); }
std::vector<int> placeCandidates(const rules::NineBallState& s, Player) { return rules::botPlaceCandidates(s); }

// A ball still in the world beyond the cushions' inner faces by more than a
// ball: the physics let it through.
int countOffTable(const table::Table& t) {
    const table::TableGeometry& g = t.geometry();
    const double margin = 34 * g.tableScale;
    const double maxX = g.tableWidth / 2 + margin, maxY = g.tableHeight / 2 + margin;
    int n = 0;
    for (const table::BallState& b : t.balls()) {
        // A sunk ball lies in its pocket (the deciding ball is still fading when the frame ends).
        if (!b.active || b.hasTouched) continue;
        if (std::abs(b.position.x - g.W / 2) > maxX || std::abs(b.position.y - g.H / 2) > maxY) {
            ++n;
        }
    }
    return n;
}

template <class State>
FrameResult play(const Options& o, std::uint32_t seed, State st, table::TableSetup setup) {
    FrameResult r;
    std::mt19937 gen(seed);
    rules::SeededRandom rng(seed ^ 0x9e3779b9u);
    table::Table t(table::makeTableGeometry(o.screenW, o.screenH), {.sinkOnPocket = false});
    t.setUp(setup);

    bool inHand = false;
    while (!st.frameOver && r.shots < o.shotCap) {
        const Player shooter = st.shot.currentPlayer;
        const bool scripted = shooter == Player::User && (o.user == UserSide::Random || r.shots == 0);

        if (inHand) {
            if (scripted) {
                // The random striker takes the spot it was given, or the bot's when that is taken.
                t.startBallInHand();
                if (!t.confirmPlacement()) modes::placeBotCueBall(t, placeCandidates(st, shooter));
            } else {
                modes::placeBotCueBall(t, placeCandidates(st, shooter));
                if (shooter == Player::Bot) ++r.ballsInHandBot;
            }
            inHand = false;
        }

        rules::onStrike(st);
        bool struck = false;
        if (scripted) {
            double angle, power;
            if (r.shots == 0) {
                // The break: at the nearest ball of the rack, a little off and not quite full.
                const rules::BotView v = table::botView(t);
                rules::Point nearest = v.balls.front().pos;
                for (const auto& b : v.balls)
                    if (rules::getDistance(v.cue, b.pos) < rules::getDistance(v.cue, nearest)) nearest = b.pos;
                angle = rules::getAngle(v.cue, nearest) - 180 + std::uniform_real_distribution<double>(-1.5, 1.5)(gen);
                power = std::uniform_real_distribution<double>(0.75, 1.0)(gen);
            } else {
                angle = std::uniform_real_distribution<double>(0, 360)(gen);
                power = std::uniform_real_distribution<double>(0.2, 1.0)(gen);
            }
            struck = t.strike(angle, power, 0).strikes;
        } else {
            const modes::BotTurnPlan plan = modes::planBotTurn(t, candidates(st, shooter));
            struck = modes::strikeBotShot(t, plan.shot);
        }
        ++r.shots;
        if (shooter == Player::User) ++r.userShots;
        if (!struck) {
            r.stalled = true;
            break;
        }

        bool cuePocketed = false, wrongBall = false;
        int steps = 0;
        while (!t.shotOver() && !st.frameOver) {
            if (++steps > o.stepCapPerShot) break;
            t.step();
            for (const table::TableEvent& e : t.events()) {
                if (e.kind == table::TableEventKind::CueBallPocketed) cuePocketed = true;
                const bool foulBefore = st.shot.isFoul;
                if (e.kind == table::TableEventKind::AtRest && !st.shot.isFoul && rules::isWrongFirstHit(st)) {
                    ++r.foulsByKind[st.shot.hitsOf(shooter).empty() ? "noContact" : "wrongFirstHit"];
                }
                const rules::GameEvents fx = table::feedRules(st, e, rng);
                if (e.kind == table::TableEventKind::BallPocketed && !foulBefore && st.shot.isFoul) wrongBall = true;
                rules::GameEvents physical;
                for (const rules::GameEvent& f : fx) {
                    if (std::holds_alternative<rules::Cheer>(f)) ++r.legalPots;
                    if (std::holds_alternative<rules::Foul>(f)) ++r.fouls;
                    if (const auto* end = std::get_if<rules::FrameOver>(&f)) {
                        // The deciding ball is legal when its shooter won.
                        if (end->userWon == (shooter == Player::User)) ++r.legalPots;
                    }
                    // The user's ball in hand is played here, not through the table's placing.
                    if (std::holds_alternative<rules::BallInHand>(f)) inHand = true;
                    else physical.push_back(f);
                }
                table::performTableEvents(t, physical);
                if (st.frameOver) break;
            }
        }
        r.steps += steps;
        if (cuePocketed) ++r.foulsByKind["cueBall"];
        if (wrongBall) ++r.foulsByKind["wrongBall"];
        r.ballsOffTable += countOffTable(t);
        if (!st.frameOver && !t.shotOver()) {
            r.stalled = true;
            break;
        }
    }
    r.finished = st.frameOver;
    r.userWon = st.userWon;
    return r;
}

}  // namespace

FrameResult playFrame(const Options& o, std::uint32_t seed) {
    if (o.mode == Mode::EightBall) return play(o, seed, rules::startEightBallFrame(), table::TableSetup::eightBall());
    return play(o, seed, rules::startNineBallFrame(), table::TableSetup::nineBall());
}

}  // namespace selfplay
