// Resident memory of the real game binary, state by state.
//
//   game_memory_bench [--windowed] [--frames N] [--laps N] [--pool BIN] [--screen WxH]
//
// Starts `pool --script -` (headless unless --windowed; windowed needs an X
// display, bench/game_memory/run.sh starts Xvfb) and drives it through its
// script pipe: the menu, the practice table, then --laps round trips
// menu -> store -> mode -> table -> menu. In each state it runs --frames
// frames and prints, from /proc/PID/status, the peak resident size while
// reaching and running that state (VmHWM, reset between states through
// clear_refs) and the settled size at its end (VmRSS), in MB, and windowed
// the size of the window's textures (from the dump), then where each
// settled size lies (the GL driver's libraries, other libraries, the binary,
// memory that is no file's, and of that malloc's blocks, the driver's
// textures of our images and our decoded pixels), and windowed the same
// states run headless beside them: the game alone against what the window and
// its driver add. The online
// count the menu asks for goes to a loopback port that refuses connections.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Child {
  pid_t pid = -1;
  int to = -1, from = -1;
  std::string buffer;
};

bool writeAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One whole line from the child; false when it ended or said nothing for 60 s.
bool readLine(Child& c, std::string& line) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (true) {
    const auto nl = c.buffer.find('\n');
    if (nl != std::string::npos) {
      line = c.buffer.substr(0, nl);
      c.buffer.erase(0, nl + 1);
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{c.from, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(c.from, buf, sizeof buf);
    if (n <= 0) return false;
    c.buffer.append(buf, static_cast<std::size_t>(n));
  }
}

// kB figures of /proc/PID/status.
long statusKb(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string want = std::string(key) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(want, 0) == 0) return std::atol(line.c_str() + want.size());
  return -1;
}

// Resident kB of the process by where it lies, from /proc/PID/smaps: the
// GL driver's code and data (Mesa's llvmpipe and the LLVM it compiles
// shaders with), other shared libraries, the game binary, and memory that
// is no file's (malloc's heap and mappings, thread stacks, JIT code, the
// window's shared image).
struct Split {
  long driverLibs = 0, otherLibs = 0, binary = 0, anonymous = 0;
};

bool driverLibrary(const std::string& path) {
  const std::string base = path.substr(path.find_last_of('/') + 1);
  for (const char* k : {"libLLVM", "_dri.so", "libgallium", "libGLX_mesa", "libglapi", "libEGL_mesa", "libz3"})
    if (base.find(k) != std::string::npos) return true;
  return false;
}

Split residentSplit(pid_t pid, const std::string& binary) {
  Split s;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  long* into = &s.anonymous;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17 &&
        line.find(':') > 17) {
      // "start-end perms offset dev inode   path"
      std::istringstream f(line);
      std::string range, perms, offset, dev, inode, path;
      f >> range >> perms >> offset >> dev >> inode;
      std::getline(f >> std::ws, path);
      if (path.empty() || path[0] == '[' || path.rfind("/SYSV", 0) == 0)
        into = &s.anonymous;
      else if (fs::path(path).filename() == fs::path(binary).filename())
        into = &s.binary;
      else if (driverLibrary(path))
        into = &s.driverLibs;
      else
        into = &s.otherLibs;
    } else if (line.rfind("Rss:", 0) == 0) {
      *into += std::atol(line.c_str() + 4);
    }
  }
  return s;
}

// A number of the dump's "memory" entry ("name":N), or -1.
long memoryEntry(const std::string& dump, const char* name) {
  const auto at = dump.find("\"memory\":{");
  if (at == std::string::npos) return -1;
  const auto end = dump.find('}', at);
  const auto b = dump.find("\"" + std::string(name) + "\":", at);
  return b == std::string::npos || b > end ? -1 : std::atol(dump.c_str() + b + std::strlen(name) + 3);
}

void resetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// Bytes of the window's textures the dump reports ("textures":{..."bytes":N),
// or -1 headless.
long textureBytes(const std::string& dump) {
  const auto at = dump.find("\"textures\":{");
  if (at == std::string::npos) return -1;
  const auto b = dump.find("\"bytes\":", at);
  return b == std::string::npos ? -1 : std::atol(dump.c_str() + b + 8);
}

// The scene the dump line names, without a JSON parser.
std::string sceneOf(const std::string& dump) {
  const auto at = dump.find("\"scene\":\"");
  if (at == std::string::npos) return {};
  const auto from = at + 9, to = dump.find('"', from);
  return dump.substr(from, to - from);
}

struct Figure {
  std::string label;
  double peakMb, settledMb;
  double texturesMb;  // our images as the driver holds them; < 0 headless
  Split split;
  double pixelsMb, mallocMb;  // our decoded pixels; all of malloc's blocks in use
};

struct Options {
  bool windowed = false;
  int frames = 240, laps = 3;
  std::string pool, screen;  // screen: WxH pixels, as the game's --screen
};

// One run of the game through the states; false when it ended or strayed.
bool runGame(const Options& o, std::vector<Figure>& figures) {
  const bool windowed = o.windowed;
  const int frames = o.frames, laps = o.laps;
  const std::string& pool = o.pool;
  const std::string& screen = o.screen;

  // A bound, never listening port: the online count is refused at once.
  const int refuser = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(refuser, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(refuser, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));

  std::string tmpl = (fs::temp_directory_path() / "pool-memory-bench-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  const fs::path config = dir / "config.json";
  std::ofstream(config) << "{\"gameServerUrl\":\"" << url << "\",\"appWallUrl\":\"" << url
                        << "\",\"connectivityProbeUrl\":\"" << url << "/api/online_num.php\"}";

  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
  Child c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[1]);
    ::close(out[0]);
    if (FILE* f = std::fopen((dir / "err.txt").c_str(), "w")) ::dup2(fileno(f), 2);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // no sound device here, windowed or not
    std::vector<std::string> args{pool,       "--script",     "-", "--data-dir", (dir / "data").string(),
                                  "--config", config.string()};
    if (!windowed) args.insert(args.begin() + 1, "--headless");
    if (!screen.empty()) {
      args.push_back("--screen");
      args.push_back(screen);
    }
    std::vector<char*> cargv;
    for (auto& s : args) cargv.push_back(s.data());
    cargv.push_back(nullptr);
    ::execv(pool.c_str(), cargv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  c.to = in[1];
  c.from = out[0];

  auto figure = [&](const std::string& label, const std::string& dump) {
    figures.push_back({label, statusKb(c.pid, "VmHWM") / 1024.0, statusKb(c.pid, "VmRSS") / 1024.0,
                       textureBytes(dump) / 1048576.0, residentSplit(c.pid, pool),
                       memoryEntry(dump, "bitmapPixels") / 1048576.0, memoryEntry(dump, "mallocInUse") / 1048576.0});
    resetPeak(c.pid);
  };
  bool ok = true;
  auto visit = [&](const std::string& label, const std::string& scene) {
    if (!ok) return;
    std::string cmds = "goto " + scene + "\nframes " + std::to_string(frames) + "\ndump\n";
    std::string line;
    if (!writeAll(c.to, cmds) || !readLine(c, line)) {
      std::fprintf(stderr, "the game ended or hung on the way to %s (see %s)\n", scene.c_str(),
                   (dir / "err.txt").c_str());
      ok = false;
      return;
    }
    if (sceneOf(line) != scene) {
      std::fprintf(stderr, "expected %s, the game shows \"%s\"\n", scene.c_str(), sceneOf(line).c_str());
      ok = false;
      return;
    }
    figure(label, line);
  };

  // Start-up to the menu: the first dump comes once the menu has run.
  {
    std::string line;
    if (!writeAll(c.to, "frames " + std::to_string(frames) + "\ndump\n") || !readLine(c, line) ||
        sceneOf(line) != "menuScene") {
      std::fprintf(stderr, "the game did not reach the menu (see %s)\n", (dir / "err.txt").c_str());
      ok = false;
    } else {
      figure("start-up to menu", line);
    }
  }
  visit("practice table", "practiceScene");
  visit("back to menu", "menuScene");
  for (int lap = 1; lap <= laps; ++lap) {
    const std::string n = " (lap " + std::to_string(lap) + ")";
    visit("store" + n, "storeScene");
    visit("mode" + n, "modeScene");
    visit("table" + n, "practiceScene");
    visit("menu" + n, "menuScene");
  }
  ::close(c.to);
  ::kill(c.pid, SIGTERM);
  ::waitpid(c.pid, nullptr, 0);
  ::close(refuser);
  std::error_code ec;
  if (ok) fs::remove_all(dir, ec);

  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: game_memory_bench [--windowed] [--frames N] [--laps N] [--pool BIN] [--screen WxH]\n  --windowed   "
          "run the game in a window (needs a display; run.sh starts Xvfb), then the same states headless to tell the "
          "game's own memory from the window's\n  --frames N   frames run in each state (default 240)\n  --laps N     "
          "round trips menu -> store -> mode -> table -> menu (default 3)\n  --pool BIN   the game binary (default the "
          "build tree's)\n  --screen WxH the game's screen size in pixels\nPrints the peak and settled resident size "
          "of each state, in MB.\n",
          stdout);
      return 0;
    }
  Options o;
  o.pool = MEMORY_BENCH_POOL_BIN;
  bool& windowed = o.windowed;
  int& frames = o.frames;
  int& laps = o.laps;
  std::string& pool = o.pool;
  std::string& screen = o.screen;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--windowed")
      windowed = true;
    else if (a == "--frames" && i + 1 < argc)
      frames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--laps" && i + 1 < argc)
      laps = std::max(1, std::atoi(argv[++i]));
    else if (a == "--pool" && i + 1 < argc)
      pool = argv[++i];
    else if (a == "--screen" && i + 1 < argc)
      screen = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: game_memory_bench [--windowed] [--frames N] [--laps N] [--pool BIN] [--screen WxH]\n");
      return 2;
    }
  }
  if (pool.empty() || !fs::exists(pool)) {
    std::fprintf(stderr, "no game binary (give --pool BIN)\n");
    return 2;
  }
  if (windowed && std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "--windowed needs DISPLAY: run bench/game_memory/run.sh, which starts Xvfb\n");
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<Figure> figures;
  const bool ok = runGame(o, figures);
  std::printf(
      "pool %s%s%s, %d frames a state, resident MB (peak while reaching and running the state / settled at its end)\n",
      windowed ? "windowed" : "headless", screen.empty() ? "" : " ", screen.c_str(), frames);
  for (const auto& f : figures) {
    std::printf("  %-22s peak %7.1f  settled %7.1f", f.label.c_str(), f.peakMb, f.settledMb);
    // Windowed: of the settled size, the textures the driver holds for our
    // images (their only copy: the bitmaps drop theirs once uploaded).
    if (f.texturesMb >= 0) std::printf("  textures %6.1f", f.texturesMb);
    std::printf("\n");
  }
  // Where the settled size lies. Malloc serves both us and the driver; the
  // textures are the driver's copies of our images (in its malloc blocks),
  // the pixels are ours not uploaded yet.
  std::printf(
      "settled MB by where it lies: driver libs (Mesa, LLVM) | other libs | game binary | no file's: of it malloc "
      "in use, of that textures (driver's copy of our images) and our decoded pixels, the rest not malloc's\n");
  for (const auto& f : figures) {
    const double anon = f.split.anonymous / 1024.0;
    std::printf("  %-22s %6.1f | %5.1f | %4.1f | %6.1f: malloc %6.1f (textures %5.1f, pixels %5.1f), other %5.1f\n",
                f.label.c_str(), f.split.driverLibs / 1024.0, f.split.otherLibs / 1024.0, f.split.binary / 1024.0,
                anon, f.mallocMb, std::max(0.0, f.texturesMb), f.pixelsMb, anon - f.mallocMb);
  }
  if (figures.size() >= 2 + static_cast<std::size_t>(4 * laps) && laps >= 2) {
    const double first = figures[2 + 4].settledMb, last = figures.back().settledMb;
    std::printf("menu after lap 1 %.1f MB, after lap %d %.1f MB: %+.1f MB over %d laps\n", first, laps, last,
                last - first, laps - 1);
    // The kernel may drop clean library pages under memory pressure, which
    // moves the resident size without any change of ours: the memory that is
    // no file's is what a leak would grow.
    const double firstAnon = figures[2 + 4].split.anonymous / 1024.0, lastAnon = figures.back().split.anonymous / 1024.0;
    std::printf("of it no file's: after lap 1 %.1f MB, after lap %d %.1f MB: %+.1f MB over %d laps\n", firstAnon, laps,
                lastAnon, lastAnon - firstAnon, laps - 1);
  }
  if (windowed && ok) {
    // Ours against the driver's: the same states run headless are the game
    // alone (its code, libraries, heap and pixels, no window); what the
    // window adds is the driver's code, its heap with the copies of our
    // images it holds as textures, and the window system's buffers.
    Options headless = o;
    headless.windowed = false;
    std::vector<Figure> alone;
    if (runGame(headless, alone) && alone.size() == figures.size()) {
      std::printf(
          "settled MB, ours against the driver's: windowed = the game alone (the same state headless) + what the "
          "window adds: driver libs (Mesa, LLVM), other libs, memory no file's (of it our images' textures, the "
          "rest the driver's and the window system's own)\n");
      for (std::size_t i = 0; i < figures.size(); ++i) {
        const Figure &w = figures[i], &h = alone[i];
        const double anon = (w.split.anonymous - h.split.anonymous) / 1024.0;
        std::printf(
            "  %-22s %6.1f = ours %6.1f + window %6.1f: driver libs %5.1f, other libs %+5.1f, no file's %+5.1f "
            "(textures %5.1f, the rest %+5.1f)\n",
            w.label.c_str(), w.settledMb, h.settledMb, w.settledMb - h.settledMb,
            (w.split.driverLibs - h.split.driverLibs) / 1024.0, (w.split.otherLibs - h.split.otherLibs) / 1024.0, anon,
            std::max(0.0, w.texturesMb), anon - std::max(0.0, w.texturesMb));
      }
    }
  }
  return ok ? 0 : 1;
}
