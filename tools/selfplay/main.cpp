// selfplay: headless bot frames through the real rules and table, for
// measuring the opponent's levels and soaking the table. Prints one JSON object.
//
//   selfplay --mode 8|9 --frames N --seed S [--jobs J] [--user bot|random|LEVEL] [--bot LEVEL]
//            [--table classic|pro] [--breaks user|alternate] [--screen WxH]
//
// LEVEL is easy, normal or hard; the user's side "bot" is easy.
// Frame i uses seed S + i, so a run is the same whatever the number of jobs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tools/selfplay/selfplay.h"

namespace {

// Goes to stdout for --help and to stderr after a rejected option. The defaults it gives for
// frames, seed and jobs are set at the top of main, so change both together.
constexpr const char* kUsage =
    "usage: selfplay --mode 8|9 [--frames N] [--seed S] [--jobs J] [--user bot|random|LEVEL] [--bot LEVEL]\n"
    "                [--table classic|pro] [--breaks user|alternate] [--screen WxH]\n"
    "  --mode 8|9          eight-ball or nine-ball frames\n"
    "  --frames N          frames to play (default 100); frame i uses seed S + i\n"
    "  --seed S            first seed (default 1)\n"
    "  --jobs J            threads (default 1); the result does not depend on it\n"
    "  --user bot|random|LEVEL  who plays the user's side (default bot, the easy level)\n"
    "  --bot LEVEL         the bot's side (default easy); LEVEL: easy, normal or hard\n"
    "  --table classic|pro the table model (default classic)\n"
    "  --breaks user|alternate  who breaks (default user, as the game plays it)\n"
    "  --screen WxH        content area of the table\n"
    "  --help, -h          print this and stop\n"
    "Prints one JSON object.\n";

// Callers lean on this not returning: after a failed check the option code goes straight on, for
// example to dereference the table kind. Status 2 keeps a bad command line apart from status 1,
// which main returns for a run with bad frames.
[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "selfplay: %s\n%s", why, kUsage);
  std::exit(2);
}

// The whole string has to be a number: end == s catches an empty value or "x", and *end catches
// "10x". A value too big for long comes back clamped to the largest long, so the range test turns
// it away as long as hi is lower than that.
long parseNumber(const char* s, const char* what, long lo, long hi) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || v < lo || v > hi) usage((std::string("bad ") + what + ": " + s).c_str());
  return v;
}

// Median and 95th percentile, nearest rank.
std::pair<double, double> medianAndP95(std::vector<double> v) {
  // The random striker's thinking isn't timed, so its side has no samples. Without this return,
  // v.size() - 1 would wrap round and the index would fall far outside the vector.
  if (v.empty()) return {0, 0};
  std::sort(v.begin(), v.end());
  auto rank = [&](double q) {
    // The rank is rounded up, then made zero-based. With 10 samples the median is ceil(5) - 1,
    // index 4, and the 95th percentile is ceil(9.5) - 1, index 9.
    const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
  };
  return {rank(0.5), rank(0.95)};
}

}  // namespace

int main(int argc, char** argv) {
  selfplay::Options o;
  long frames = 100, jobs = 1;
  std::uint32_t seed = 1;
  bool modeGiven = false;
  // A pass of its own ahead of the parsing, so help is printed even when another option is wrong.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  std::string userName = "bot";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Options come in pairs, and a following word that starts with "--" counts as the next option,
    // not as a value. A word such as "-5" gets through and is left to the option's own check.
    if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) usage(("missing value for " + a).c_str());
    const char* v = argv[++i];
    if (a == "--mode") {
      const long m = parseNumber(v, "mode", 8, 9);
      o.mode = m == 8 ? selfplay::Mode::EightBall : selfplay::Mode::NineBall;
      modeGiven = true;
    } else if (a == "--frames") {
      frames = parseNumber(v, "frame count", 1, 10'000'000);
    } else if (a == "--seed") {
      seed = static_cast<std::uint32_t>(parseNumber(v, "seed", 0, 4294967295L));
    } else if (a == "--jobs") {
      jobs = parseNumber(v, "job count", 1, 256);
    } else if (a == "--user") {
      // Kept as typed for the JSON, so "bot" and "easy" stay distinct there.
      userName = v;
      if (std::strcmp(v, "bot") == 0)
        o.user = selfplay::UserSide::Bot;
      else if (std::strcmp(v, "random") == 0)
        o.user = selfplay::UserSide::Random;
      else if (!game::opponent::parseLevel(v, o.userLevel))
        usage("--user is bot, random, easy, normal or hard");
    } else if (a == "--bot") {
      if (!game::opponent::parseLevel(v, o.botLevel)) usage("--bot is easy, normal or hard");
    } else if (a == "--table") {
      const auto kind = game::table::tableKindFromName(v);
      if (!kind) usage("--table is classic or pro");
      o.table = *kind;
    } else if (a == "--breaks") {
      if (std::strcmp(v, "user") == 0)
        o.breaks = selfplay::Breaks::User;
      else if (std::strcmp(v, "alternate") == 0)
        o.breaks = selfplay::Breaks::Alternate;
      else
        usage("--breaks is user or alternate");
    } else if (a == "--screen") {
      int w = 0, h = 0;
      if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 100 || h < 100) usage("--screen is WxH");
      o.screenW = w;
      o.screenH = h;
    } else {
      usage(("unknown option " + a).c_str());
    }
  }
  if (!modeGiven) usage("--mode is required");

  // Sized before the threads start and not resized afterwards, so each frame has its own slot and
  // the workers can write without a lock.
  std::vector<selfplay::FrameResult> results(static_cast<std::size_t>(frames));
  std::vector<double> busy(static_cast<std::size_t>(jobs), 0.0);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (long j = 0; j < jobs; ++j) {
    // j is copied because the loop goes on changing it while the thread runs. The rest is taken by
    // reference and outlives the threads, which are joined below.
    workers.emplace_back([&, j] {
      // Frames are dealt out in strides: with 10 frames and 4 jobs, job 1 plays 1, 5 and 9, and
      // job 3 plays 3 and 7. A job whose number is past the last frame plays none.
      for (long i = j; i < frames; i += jobs) {
        const auto a = std::chrono::steady_clock::now();
        // The addition is unsigned, so seeds wrap: 4294967295 + 1 plays seed 0.
        results[static_cast<std::size_t>(i)] = selfplay::playFrame(o, seed + static_cast<std::uint32_t>(i));
        busy[static_cast<std::size_t>(j)] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
      }
    });
  }
  for (auto& w : workers) w.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  long sideShots[2] = {0, 0}, sidePots[2] = {0, 0}, sideFouls[2] = {0, 0}, sideBreaks[2] = {0, 0},
       sideRunOuts[2] = {0, 0}, sideOutOfTime[2] = {0, 0};
  std::vector<double> think[2];
  long finished = 0, userWins = 0, stalled = 0, stuck = 0, shots = 0, finishedShots = 0, pots = 0, fouls = 0, off = 0,
       botInHand = 0;
  std::int64_t steps = 0;
  // Entered at zero so that the JSON has these four keys even when no such foul happened.
  std::map<std::string, long> byKind{{"cueBall", 0}, {"wrongBall", 0}, {"wrongFirstHit", 0}, {"noContact", 0}};
  for (const auto& r : results) {
    // A frame counts under one outcome. One that is neither finished nor stalled ran into the shot
    // cap in playFrame.
    if (r.finished) {
      ++finished;
      finishedShots += r.shots;
      if (r.userWon) ++userWins;
    } else if (r.stalled) {
      ++stalled;
    } else {
      ++stuck;
    }
    shots += r.shots;
    pots += r.legalPots;
    fouls += r.fouls;
    off += r.ballsOffTable;
    botInHand += r.ballsInHandBot;
    steps += r.steps;
    for (const auto& [k, n] : r.foulsByKind) byKind[k] += n;
    for (int s = 0; s < 2; ++s) {
      sideShots[s] += r.side[s].shots;
      sidePots[s] += r.side[s].legalPots;
      sideFouls[s] += r.side[s].fouls;
      sideBreaks[s] += r.side[s].broke ? 1 : 0;
      sideRunOuts[s] += r.side[s].ranOut ? 1 : 0;
      sideOutOfTime[s] += r.side[s].outOfTime;
      // Samples are pooled over the frames, so the percentiles are per shot and a long frame
      // weighs more.
      think[s].insert(think[s].end(), r.side[s].thinkMs.begin(), r.side[s].thinkMs.end());
    }
  }
  double busyTotal = 0;
  for (double b : busy) busyTotal += b;
  // 60 table steps count as one simulated second, so 3600 steps give 60.0.
  const double simSeconds = static_cast<double>(steps) / 60.0;
  const double n = static_cast<double>(frames);

  std::printf("{\"mode\":%d,\"user\":\"%s\",\"frames\":%ld,\"seed\":%u,\"jobs\":%ld,",
              o.mode == selfplay::Mode::EightBall ? 8 : 9, userName.c_str(), frames, seed, jobs);
  std::printf("\"framesFinished\":%ld,\"userSideWins\":%ld,\"framesStuck\":%ld,\"framesStalled\":%ld,", finished,
              userWins, stuck, stalled);
  // Per-frame rates divide by the frames asked for, unfinished ones included. That count is at
  // least 1 and needs no guard, while the shot and finished counts can be zero.
  std::printf("\"shotsPerFrame\":%.2f,\"shotsPerFinishedFrame\":%.2f,\"legalPotsPerShot\":%.4f,\"foulsPerFrame\":%.3f,",
              static_cast<double>(shots) / n,
              finished ? static_cast<double>(finishedShots) / static_cast<double>(finished) : 0.0,
              shots ? static_cast<double>(pots) / static_cast<double>(shots) : 0.0, static_cast<double>(fouls) / n);
  std::printf("\"foulsPerFrameByKind\":{");
  bool first = true;
  for (const auto& [k, v] : byKind) {
    std::printf("%s\"%s\":%.3f", first ? "" : ",", k.c_str(), static_cast<double>(v) / n);
    first = false;
  }
  std::printf("},\"botBallsInHandPerFrame\":%.3f,\"ballsOffTable\":%ld,", static_cast<double>(botInHand) / n, off);
  // The wall figure grows with more threads, the core figure divides by their summed playing time.
  // For 600 simulated seconds, two jobs busy 10 s each over 10 s of wall time give 60 and 30.
  std::printf(
      "\"simulatedSeconds\":%.1f,\"wallSeconds\":%.3f,\"simSecondsPerWallSecond\":%.1f,\"simSecondsPerCoreSecond\":%."
      "1f,",
      simSeconds, wall, wall > 0 ? simSeconds / wall : 0.0, busyTotal > 0 ? simSeconds / busyTotal : 0.0);
  // Ends without a comma: the per-side pieces below start with theirs, so the closing brace can
  // follow the last one.
  std::printf("\"bot\":\"%s\",\"table\":\"%s\",\"breaks\":\"%s\",\"botSideWins\":%ld",
              game::opponent::levelName(o.botLevel), game::table::tableKindName(o.table),
              o.breaks == selfplay::Breaks::User ? "user" : "alternate", finished - userWins);
  const char* names[2] = {"userSide", "botSide"};
  for (int s = 0; s < 2; ++s) {
    const auto [median, p95] = medianAndP95(think[s]);
    std::printf(
        ",\"%sLegalPotsPerShot\":%.4f,\"%sFoulsPerFrame\":%.3f,\"%sBreaks\":%ld,\"%sRunOutsFromBreak\":%ld,"
        "\"%sRunOutRate\":%.4f,\"%sThinkMsMedian\":%.2f,\"%sThinkMsP95\":%.2f,\"%sOutOfTime\":%ld",
        names[s], sideShots[s] ? static_cast<double>(sidePots[s]) / static_cast<double>(sideShots[s]) : 0.0, names[s],
        static_cast<double>(sideFouls[s]) / n, names[s], sideBreaks[s], names[s], sideRunOuts[s], names[s],
        sideBreaks[s] ? static_cast<double>(sideRunOuts[s]) / static_cast<double>(sideBreaks[s]) : 0.0, names[s],
        median, names[s], p95, names[s], sideOutOfTime[s]);
  }
  std::printf("}\n");
  // The JSON is printed either way; the status lets a script notice a frame that did not finish or
  // a ball that left the table.
  return (stuck == 0 && stalled == 0 && off == 0) ? 0 : 1;
}
