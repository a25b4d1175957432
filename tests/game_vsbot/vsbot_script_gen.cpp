// Writes the automation script of a whole frame against the bot: the user's
// side is played through touches (aim drag, slider, ball-in-hand buttons)
// with the bot's own choice of ball and pocket for the user's group, and the
// bot plays its turns itself. The script records every command it ran, so the
// game binary replays the same frame to its win or lose overlay.
//
//   vsbot_script_gen gameScene|gameScene2 OUT.txt [easy|normal|hard]
// A level other than easy plays the bot at it; the game replays the script
// started with --set botLevel=normal or hard.
// The script expects a settings file whose connectivity probe fails.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string_view>
#include <sstream>

#include "engine/automation/driver.h"
#include "scene_fixture.h"
#include "game/table/sim/strike.h"

namespace {

std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::vector<int> userCandidates(const game::rules::EightBallState& s) {
  return game::rules::candidatesFor(s, game::rules::Player::User);
}
std::vector<int> userCandidates(const game::rules::NineBallState& s) { return game::rules::botCandidates(s); }

template <class State>
int play(const std::string& scene, const char* path, game::opponent::Level level) {
  vb::BotGame<State> g(scene);
  g.app->g().existData.botLevel = game::opponent::levelName(level);  // each frame reads the saved choice
  g.engine.scenes().gotoScene("menuScene");
  g.frames(2);
  std::ostringstream sink;
  engine::Driver driver(g.engine, sink, std::cerr);
  std::ofstream out(path);
  out << "# A whole frame of " << scene << " against the bot (written by vsbot_script_gen)";
  if (level != game::opponent::Level::Easy)
    out << ",\n# the bot at " << game::opponent::levelName(level)
        << ": run with --set botLevel=" << game::opponent::levelName(level);
  out << ".\nalert OK\n";
  auto run = [&](const std::string& line) {
    driver.execute(line);
    out << line << "\n";
  };
  run("goto " + scene);
  run("frames 30");
  auto& p = g.scene();
  const auto& geo = p.geometry();
  for (int shot = 0; shot < 200 && p.overlayState == game::OverlayState::Normal; ++shot) {
    // Wait for the user's turn (the bot plays its own).
    int n = 0;
    while (p.overlayState == game::OverlayState::Normal &&
           !(p.touchIsAvailable && p.rulesState().shot.currentPlayer == game::rules::Player::User &&
             p.table().shotOver()) &&
           n < 60 * 600) {
      g.frames(1);
      ++n;
    }
    if (n > 0) out << "frames " << n << "\n";
    if (p.overlayState != game::OverlayState::Normal) break;
    if (p.table().isFindingPlace()) {
      for (int i = 0; i < 200 && !p.table().canPlace(); ++i) run("press moveUp");
      run("press confirm");
      run("frames 2");
    }
    const modes::BotTurnPlan plan = modes::planBotTurn(p.table(), userCandidates(p.rulesState()));
    const game::table::Point cue = p.table().ball(0)->position;
    const double rad = (plan.shot.direction + 180) * M_PI / 180;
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
    const double power = std::max(0.2, plan.shot.force / game::MAX_FORCE);
    const double releaseX = p.sliderLeft() + p.sliderWidth() * power;
    run("touch began " + num(slider->x()) + " " + num(slider->y()));
    run("touch ended " + num(releaseX) + " " + num(slider->y()));
    run("frames 5");
  }
  run("frames 30");
  run("dump");
  std::cerr << scene << ": " << p.overlayState << " after " << p.userShots << " user strikes\n";
  return p.overlayState == game::OverlayState::WinOverlay || p.overlayState == game::OverlayState::LoseOverlay ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "usage: vsbot_script_gen gameScene|gameScene2 OUT.txt [easy|normal|hard]\n"
      "Plays a frame against the bot (gameScene: eight-ball, gameScene2: nine-ball) and writes the commands\n"
      "to OUT.txt; the bot plays at the level given (default easy).\n";
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::cout << kUsage;
      return 0;
    }
  // An option is never taken for the file to write.
  game::opponent::Level level = game::opponent::Level::Easy;
  if (argc < 3 || argc > 4 || argv[2][0] == '-' || (argc == 4 && !game::opponent::parseLevel(argv[3], level))) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string scene = argv[1];
  if (scene == "gameScene") return play<game::rules::EightBallState>(scene, argv[2], level);
  if (scene == "gameScene2") return play<game::rules::NineBallState>(scene, argv[2], level);
  std::cerr << "unknown scene " << scene << "\n";
  return 2;
}
