// The promotion wall end to end in the game binary against the real game
// server: the first start downloads the list and its icons, the menu's
// more-games button opens the popup with them and its close takes it away;
// the next start finds the same list (no download) and a touch begun on the
// first icon and released off it opens the list's first link.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "../support/temp_dir.h"
#include "support.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The game binary driven line by line through its script pipe; each dump
// comes back as one JSON line. Killed when destroyed.
class Game {
 public:
  Game(const fs::path& dir, const fs::path& config) : err_(dir / "err.txt") {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      if (FILE* f = std::fopen(err_.c_str(), "w")) dup2(fileno(f), 2);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      const std::string data = (dir / "data").string(), cfg = config.string();
      execl(POOL_BIN, POOL_BIN, "--headless", "--script", "-", "--seed", "3", "--screen", "1136x640", "--data-dir",
            data.c_str(), "--config", cfg.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  ~Game() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Runs the commands, then dumps; a process that ended gives null.
  json dumpAfter(const std::string& lines) {
    std::fputs((lines + "dump\n").c_str(), to_);
    std::fflush(to_);
    char* buf = nullptr;
    size_t cap = 0;
    const ssize_t n = getline(&buf, &cap, from_);
    json d = n > 0 ? json::parse(std::string(buf, static_cast<size_t>(n))) : json();
    std::free(buf);
    return d;
  }
  // Dumps every 100 ms of game time until pred holds, at most 15 s of wall time.
  bool waitFor(json& d, const std::function<bool(const json&)>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      d = dumpAfter("wait 100\n");
      if (d.is_null()) return false;
      if (pred(d)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::string errors() const { return test_support::readText(err_); }

 private:
  fs::path err_;
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

std::vector<json> openedUrls(const json& dump) {
  std::vector<json> out;
  for (const json& c : dump["calls"])
    if (c["service"] == "system" && c["call"] == "openURL") out.push_back(c["args"]);
  return out;
}

const json* object(const json& dump, const std::string& id) {
  for (const json& o : dump["objects"])
    if (o["id"] == id) return &o;
  return nullptr;
}

}  // namespace

TEST(PromoRun, IconsFromTheServerShowInThePopupAndTheirLinkOpensOnRelease) {
  onlinetest::RealServers servers;
  test_support::TempDir dir("pool-promo-run");
  const fs::path config = dir.write("config.json", json{{"gameServerUrl", servers.gameUrl()},
                                                        {"appWallUrl", servers.gameUrl()},
                                                        {"relayPort", std::to_string(servers.relayPort())},
                                                        {"connectivityProbeUrl", servers.gameUrl() + "/api/online_num.php"},
                                                        {"connectivityProbeTimeoutMs", 1000}}
                                                       .dump());
  const fs::path docs = dir.path / "data";
  auto iconsInPlace = [&](const json&) { return fs::exists(docs / "icon1.png") && fs::exists(docs / "icon2.png"); };
  const std::string openPopup = "press setting\nwait 600\npress shop\nwait 700\n";
  json links;
  double ix = 0, iy = 0;
  {
    Game one(dir.path, config);
    json d;
    ASSERT_TRUE(one.waitFor(d, iconsInPlace)) << one.errors();
    d = one.dumpAfter("wait 1500\n" + openPopup);
    EXPECT_EQ(d["overlays"], json{"adsOverlay"});
    EXPECT_EQ(d["overlayState"]["icons"], (json{"icon1.png", "icon2.png"}));
    links = d["savedData"]["appUrl"];
    ASSERT_GE(links.size(), 2u);
    EXPECT_EQ(d["overlayState"]["links"], (json{links[0], links[1]}));
    EXPECT_TRUE(openedUrls(d).empty()) << "the popup opened, not the store search";
    const json* icon = object(d, "adsIcon1");
    ASSERT_NE(icon, nullptr);
    ix = icon->at("x").get<double>() + icon->at("width").get<double>() / 2;
    iy = icon->at("y").get<double>() + icon->at("height").get<double>() / 2;

    d = one.dumpAfter("press close\nwait 600\n");
    EXPECT_TRUE(d["overlays"].empty());
    EXPECT_EQ(d["state"]["dimLayer"]["visible"], false) << "hideTutorial took the dimmer away";
    EXPECT_NE(one.errors().find("Icons update, reload them"), std::string::npos);
  }
  {
    Game two(dir.path, config);
    json d;
    ASSERT_TRUE(two.waitFor(d, [&](const json&) {
      return two.errors().find("these data load before, load local data") != std::string::npos;
    })) << two.errors();
    EXPECT_EQ(two.errors().find("download icon1.png began"), std::string::npos) << "the same list costs no download";
    d = two.dumpAfter("wait 1500\n" + openPopup);
    EXPECT_EQ(d["overlayState"]["icons"], (json{"icon1.png", "icon2.png"}));
    // Begun on the first icon, released above the panel.
    std::ostringstream touches;
    touches << "touch began " << ix << " " << iy << "\ntouch moved " << ix << " " << iy - 100 << "\ntouch ended " << ix
            << " " << iy - 100 << "\n";
    d = two.dumpAfter(touches.str());
    const auto opened = openedUrls(d);
    ASSERT_EQ(opened.size(), 1u) << d["calls"].dump();
    EXPECT_EQ(opened[0]["url"], links[0]);
    EXPECT_EQ(opened[0]["opened"], true);
    EXPECT_EQ(d["overlays"], json{"adsOverlay"});
  }
}
