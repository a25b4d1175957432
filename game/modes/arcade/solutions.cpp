#include "game/modes/arcade/solutions.h"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace arcade {

table::TableGeometry solutionGeometry() { return table::makeTableGeometry(kSolutionScreenW, kSolutionScreenH); }

namespace {
table::Point cueBallAt(const table::TableModel& t) {
    const auto cue = t.ball(table::kCueBall);
    return cue ? cue->position : t.geometry().cueStart;
}
}  // namespace

ShotResult playShot(table::TableModel& t, ArcadeLevel& rules, const Strike& s) {
    ShotResult r;
    const int pottedBefore = rules.potted();
    if (!t.strikeFromSlider({.cueAngle = s.angle, .power = s.power, .offsetX = s.xOffset}).struck) return r;
    rules.strike();
    bool atRest = false;
    for (int f = 0; f < kMaxShotFrames && !atRest && rules.outcome() == Outcome::Playing; ++f) {
        t.step();
        for (const auto& e : t.events()) {
            if (e.kind == table::TableEventKind::CueBallPocketed && e.first) r.scratched = true;
            if (e.kind == table::TableEventKind::AtRest) atRest = true;
            rules.onEvent(e, t.nowMs(), cueBallAt(t));
        }
        rules.advance(t.nowMs());
    }
    r.settled = atRest || rules.outcome() != Outcome::Playing;
    r.potted = rules.potted() - pottedBefore;
    if (r.scratched && rules.outcome() == Outcome::Playing) {
        t.respotCueBall();
        t.startBallInHand();
        t.confirmPlacement();
    }
    return r;
}

ReplayResult replayLevel(table::TableModel& t, const Level& level, const std::vector<Strike>& strikes) {
    t.setUp(table::TableSetup::arcade(level));
    ArcadeLevel rules(static_cast<int>(level.balls.size()));
    ReplayResult r;
    for (const Strike& s : strikes) {
        if (rules.outcome() != Outcome::Playing) break;
        const ShotResult shot = playShot(t, rules, s);
        ++r.strikesPlayed;
        if (!shot.settled) break;
    }
    r.outcome = rules.outcome();
    r.remainingCue = rules.getRemainingCue();
    r.score = rules.score();
    r.accuracy = rules.accuracyText();
    return r;
}

std::vector<LevelSolution> loadSolutions(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    const auto j = nlohmann::json::parse(in);
    std::vector<LevelSolution> out;
    for (const auto& l : j.at("levels")) {
        LevelSolution s;
        s.stage = l.at("stage").get<int>();
        s.level = l.at("level").get<int>();
        s.shotsTried = l.value("shotsTried", 0L);
        for (const auto& k : l.at("strikes"))
            s.strikes.push_back({k.at(0).get<double>(), k.at(1).get<double>(), k.at(2).get<double>()});
        out.push_back(std::move(s));
    }
    return out;
}

void saveSolutions(const std::filesystem::path& file, const std::vector<LevelSolution>& solutions) {
    nlohmann::json j;
    j["screen"] = {kSolutionScreenW, kSolutionScreenH};
    j["levels"] = nlohmann::json::array();
    for (const auto& s : solutions) {
        nlohmann::json l;
        l["stage"] = s.stage;
        l["level"] = s.level;
        l["shotsTried"] = s.shotsTried;
        l["strikes"] = nlohmann::json::array();
        for (const auto& k : s.strikes) l["strikes"].push_back({k.angle, k.power, k.xOffset});
        j["levels"].push_back(std::move(l));
    }
    const auto tmp = file.string() + ".tmp";
    {
        std::ofstream out(tmp);
        if (!out) throw std::runtime_error("cannot write " + tmp);
        out << j.dump(1) << "\n";
    }
    std::filesystem::rename(tmp, file);
}

}  // namespace arcade
