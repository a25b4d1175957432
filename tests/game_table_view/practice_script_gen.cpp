// Writes the automation script of a practice frame that clears the 9-ball
// rack: it plays the real scene through the automation driver, choosing
// each shot with a throw-away simulation of the table as it stands, and
// records every command it ran. The game replays the script bit for bit,
// so the recorded frame ends the same way every time.
//
//   practice_script_gen OUT.txt
// The script expects the game started with --set defaultPracticeMode=9 and
// a settings file whose connectivity probe fails (the no-network alert).
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>
#include <set>
#include <sstream>

#include "engine/automation/driver.h"
#include "fixture.h"
#include "game/shell/common.h"
#include "game/table/sim/table.h"

namespace {

std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

struct Outcome {
  int pots = 0;
  bool scratch = false;
};

Outcome simulate(const game::PracticeScene& p, double cueAngle, double power) {
  game::table::Table t(p.geometry());
  game::table::TableSetup s = game::table::TableSetup::practice(p.ballCount());
  s.rack = game::table::RackKind::Empty;
  s.spots.clear();
  for (const auto& b : p.table().balls()) {
    if (b.index == 0) {
      s.cueBall = b.position;
    } else if (b.active && !b.hasTouched) {
      s.spots.push_back({b.index, b.position, "ball"});
    }
  }
  t.setUp(s);
  t.strike(cueAngle, power, 0);
  Outcome o;
  std::set<int> potted;
  for (int i = 0; i < 60 * 25 && !t.shotOver(); ++i) {
    t.step();
    for (const auto& e : t.events()) {
      if (e.kind == game::table::TableEventKind::BallPocketed) potted.insert(e.ball);
      if (e.kind == game::table::TableEventKind::CueBallPocketed) o.scratch = true;
    }
  }
  o.pots = static_cast<int>(potted.size());
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: practice_script_gen OUT.txt\n"
      "Plays a practice frame of nine balls to its end and writes the commands to OUT.txt.\n";
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  // An option is never taken for the file to write.
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << kUsage;
    return 2;
  }
  tv::Game g(9);
  // Start again through the driver, the way the game binary will.
  g.engine.scenes().gotoScene("menuScene");
  g.frames(2);
  std::ostringstream sink;
  engine::Driver driver(g.engine, sink, std::cerr);
  std::ofstream out(argv[1]);
  out << "# A practice frame of nine balls cleared with recorded shots (written by\n"
         "# practice_script_gen; replayed by the game with --set defaultPracticeMode=9).\n"
         "# The start-up alert of a game without network first.\n"
         "alert OK\n";
  auto run = [&](const std::string& line) {
    driver.execute(line);
    out << line << "\n";
  };
  run("goto practiceScene");
  run("frames 30");
  auto& p = g.practice();
  const auto& geo = p.geometry();
  const double s = geo.tableScale;
  for (int shot = 0; shot < 80 && p.overlayState != game::OverlayState::WinOverlay; ++shot) {
    if (p.table().isFindingPlace()) {
      while (!p.table().canPlace()) run("press moveUp");
      run("press confirm");
      run("frames 2");
      continue;
    }
    const game::table::Point cue = p.table().ball(0)->position;
    // Candidates: the ghost-ball line of every ball into every pocket, a
    // little either side, at a few powers.
    double bestScore = -1e9, bestAngle = 0, bestX = 0;
    for (const auto& b : p.table().balls()) {
      if (b.index == 0 || !b.active || b.hasTouched) continue;
      for (const auto& pk : geo.pockets) {
        const double dx = pk.centre.x - b.position.x, dy = pk.centre.y - b.position.y, d = std::hypot(dx, dy);
        const game::table::Point ghost{b.position.x - dx / d * 34 * s, b.position.y - dy / d * 34 * s};
        const double sx = ghost.x - cue.x, sy = ghost.y - cue.y, sd = std::hypot(sx, sy);
        if (sd < 1e-6) continue;
        for (double jitter : {0.0, -0.3, 0.3, -0.8, 0.8}) {
          const double base = std::atan2(-sy, -sx) + jitter * M_PI / 180;
          for (double R : {60.0, 40.0, 25.0, 15.0}) {
            const game::table::Point f{cue.x + R * std::cos(base), cue.y + R * std::sin(base)};
            if (f.x < 5 || f.x > geo.W - 5 || f.y < 45 || f.y > geo.H - 45) continue;
            const double angle = game::getAngle(cue.x, cue.y, f.x, f.y);
            for (double sliderX : {71.0, 92.0, 113.0, 134.0}) {
              const double power = game::table::sliderFraction(sliderX, p.sliderLeft(), p.sliderWidth());
              const Outcome o = simulate(p, angle, power);
              const double score = o.pots * 10 - (o.scratch ? 25 : 0) - sliderX / 1000;
              if (score > bestScore) {
                bestScore = score;
                bestAngle = angle;
                bestX = sliderX;
                out << "# candidate ball " << b.index << " pocket " << pk.index << " pots " << o.pots
                    << (o.scratch ? " scratch" : "") << "\n";
              }
            }
            break;  // one finger spot per direction
          }
        }
      }
    }
    // Aim: finger beside the ball on the stick's side, dragged in place.
    const double rad = bestAngle * M_PI / 180;
    double fx = 0, fy = 0;
    for (double R : {60.0, 40.0, 25.0, 15.0}) {
      fx = cue.x + R * std::cos(rad);
      fy = cue.y + R * std::sin(rad);
      if (fx >= 5 && fx <= geo.W - 5 && fy >= 45 && fy <= geo.H - 45) break;
    }
    run("touch began " + num(fx) + " " + num(fy));
    run("touch moved " + num(fx) + " " + num(fy));
    run("touch ended " + num(fx) + " " + num(fy));
    const auto* slider = p.powerSlider();
    run("touch began " + num(slider->x()) + " " + num(slider->y()));
    run("touch ended " + num(bestX) + " " + num(slider->y()));
    int n = 0;
    while (!p.touchIsAvailable && p.overlayState != game::OverlayState::WinOverlay && n < 60 * 60) {
      g.frames(1);
      ++n;
    }
    out << "frames " << n << "\n";
    run("frames 5");
    std::cerr << "shot " << shot << ": potted " << p.ballsPotted() << "\n";
  }
  run("frames 30");
  run("dump");
  std::cerr << (p.overlayState == game::OverlayState::WinOverlay ? "cleared" : "NOT cleared") << " in " << p.userShots
            << " strikes\n";
  return p.overlayState == game::OverlayState::WinOverlay ? 0 : 1;
}
