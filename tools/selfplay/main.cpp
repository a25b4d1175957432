// selfplay: headless bot frames through the real rules and table, for
// measuring the bot and soaking the table. Prints one JSON object.
//
//   selfplay --mode 8|9 --frames N --seed S [--jobs J] [--user bot|random] [--table classic|pro] [--screen WxH]
//
// Frame i uses seed S + i, so a run is the same whatever the number of jobs.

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

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "selfplay: %s\nusage: selfplay --mode 8|9 --frames N --seed S [--jobs J] [--user bot|random] [--table classic|pro] [--screen WxH]\n", why);
    std::exit(2);
}

long parseNumber(const char* s, const char* what, long lo, long hi) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || v < lo || v > hi) usage((std::string("bad ") + what + ": " + s).c_str());
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    selfplay::Options o;
    long frames = 100, jobs = 1;
    std::uint32_t seed = 1;
    bool modeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) usage(("missing value for " + a).c_str());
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
            if (std::strcmp(v, "bot") == 0) o.user = selfplay::UserSide::Bot;
            else if (std::strcmp(v, "random") == 0) o.user = selfplay::UserSide::Random;
            else usage("--user is bot or random");
        } else if (a == "--table") {
            const auto k = table::tableKindFromName(v);
            if (!k) usage("--table is classic or pro");
            o.table = *k;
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

    std::vector<selfplay::FrameResult> results(static_cast<std::size_t>(frames));
    std::vector<double> busy(static_cast<std::size_t>(jobs), 0.0);
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (long j = 0; j < jobs; ++j) {
        workers.emplace_back([&, j] {
            for (long i = j; i < frames; i += jobs) {
                const auto a = std::chrono::steady_clock::now();
                results[static_cast<std::size_t>(i)] = selfplay::playFrame(o, seed + static_cast<std::uint32_t>(i));
                busy[static_cast<std::size_t>(j)] += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
            }
        });
    }
    for (auto& w : workers) w.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    long finished = 0, userWins = 0, stalled = 0, stuck = 0, shots = 0, finishedShots = 0, pots = 0, fouls = 0,
         off = 0, botInHand = 0, modelStalls = 0;
    std::int64_t steps = 0;
    std::map<std::string, long> byKind{{"cueBall", 0}, {"wrongBall", 0}, {"wrongFirstHit", 0}, {"noContact", 0}};
    for (const auto& r : results) {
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
        modelStalls += r.modelStalls;
        for (const auto& [k, n] : r.foulsByKind) byKind[k] += n;
    }
    double busyTotal = 0;
    for (double b : busy) busyTotal += b;
    const double simSeconds = static_cast<double>(steps) / 60.0;
    const double n = static_cast<double>(frames);

    std::printf("{\"mode\":%d,\"user\":\"%s\",\"table\":\"%s\",\"frames\":%ld,\"seed\":%u,\"jobs\":%ld,",
                o.mode == selfplay::Mode::EightBall ? 8 : 9, o.user == selfplay::UserSide::Bot ? "bot" : "random",
                table::tableKindName(o.table), frames, seed, jobs);
    std::printf("\"framesFinished\":%ld,\"userSideWins\":%ld,\"framesStuck\":%ld,\"framesStalled\":%ld,", finished, userWins, stuck,
                stalled);
    std::printf("\"shotsPerFrame\":%.2f,\"shotsPerFinishedFrame\":%.2f,\"legalPotsPerShot\":%.4f,\"foulsPerFrame\":%.3f,",
                static_cast<double>(shots) / n, finished ? static_cast<double>(finishedShots) / static_cast<double>(finished) : 0.0,
                shots ? static_cast<double>(pots) / static_cast<double>(shots) : 0.0, static_cast<double>(fouls) / n);
    std::printf("\"foulsPerFrameByKind\":{");
    bool first = true;
    for (const auto& [k, v] : byKind) {
        std::printf("%s\"%s\":%.3f", first ? "" : ",", k.c_str(), static_cast<double>(v) / n);
        first = false;
    }
    std::printf("},\"botBallsInHandPerFrame\":%.3f,\"ballsOffTable\":%ld,\"modelStalledShots\":%ld,",
                static_cast<double>(botInHand) / n, off, modelStalls);
    std::printf("\"simulatedSeconds\":%.1f,\"wallSeconds\":%.3f,\"simSecondsPerWallSecond\":%.1f,\"simSecondsPerCoreSecond\":%.1f}\n",
                simSeconds, wall, wall > 0 ? simSeconds / wall : 0.0, busyTotal > 0 ? simSeconds / busyTotal : 0.0);
    return (stuck == 0 && stalled == 0 && off == 0) ? 0 : 1;
}
