#pragma once
// System services: information about the machine, opening addresses with the
// desktop's opener, quitting, the idle timer and local notifications. Every
// call is recorded in the CallLog.

#include "engine/core/loop.h"
#include "engine/platform/call_log.h"
#include "engine/platform/files.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace engine::platform {

struct SystemInfoOptions {
  std::string platformName;  // empty: "Linux"
  std::string model;         // empty: the machine's DMI product name, else "PC"
  bool simulator = false;    // development runs may claim to be the simulator
};

class SystemInfo {
 public:
  // The device id is read from <documents>/deviceId, created there (random,
  // 32 hex digits) on the first run.
  SystemInfo(const Paths& paths, SystemInfoOptions options = {});

  const std::string& platformName() const { return platformName_; }
  const std::string& model() const { return model_; }
  const std::string& deviceId() const { return deviceId_; }
  bool isSimulator() const { return simulator_; }

 private:
  std::string platformName_;
  std::string model_;
  std::string deviceId_;
  bool simulator_;
};

// Only http:, https: and store links (market:, itms-apps:) are opened.
bool isOpenableUrl(const std::string& url);

struct UrlOpenerOptions {
  std::string program = "xdg-open";
  bool launch = true;  // false (headless): record only
};

class UrlOpener {
 public:
  UrlOpener(CallLog& log, UrlOpenerOptions options = {});
  ~UrlOpener();

  // Hands the address to the opener program as its only argument, without
  // a shell. False when refused or the program could not be started.
  bool open(const std::string& url);
  // Pid of the last opener started, or -1.
  pid_t lastPid() const { return lastPid_; }

 private:
  void reap();

  CallLog& log_;
  UrlOpenerOptions options_;
  std::vector<pid_t> children_;
  pid_t lastPid_ = -1;
};

class System {
 public:
  explicit System(CallLog& log) : log_(log) {}

  // Asks the app to end; the loop's owner installs the handler.
  void requestQuit();
  bool quitRequested() const { return quit_; }
  void setQuitHandler(std::function<void()> h) { onQuit_ = std::move(h); }

  // true: the screen may dim and lock while the app runs.
  void setIdleTimer(bool enabled);
  bool idleTimer() const { return idleTimer_; }
  void setIdleTimerHandler(std::function<void(bool)> h) { onIdleTimer_ = std::move(h); }

  void setStatusBarVisible(bool visible);
  bool statusBarVisible() const { return statusBar_; }

 private:
  CallLog& log_;
  bool quit_ = false;
  bool idleTimer_ = true;
  bool statusBar_ = true;
  std::function<void()> onQuit_;
  std::function<void(bool)> onIdleTimer_;
};

// Local notifications on the loop's virtual clock: delivered while the app
// runs when their time comes.
class Notifications {
 public:
  using Clock = std::function<double()>;  // milliseconds
  using Listener = std::function<void(const nlohmann::json& event)>;

  Notifications(CallLog& log, Clock nowMs) : log_(log), now_(std::move(nowMs)) {}
  // On the loop's clock, delivered in its Timers stage.
  Notifications(CallLog& log, Loop& loop);
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  // options: "alert", "badge", "sound", "custom" (all optional). Returns an id.
  int schedule(double secondsFromNow, const nlohmann::json& options);
  void cancel(int id);
  void cancelAll();
  std::size_t pending() const { return pending_.size(); }

  // Receives {"name":"notification","type":"local","id",...options}.
  void setListener(Listener l) { listener_ = std::move(l); }
  // Delivers every notification that is due, in time order.
  void update();

 private:
  struct Pending {
    int id;
    double dueMs;
    nlohmann::json options;
  };
  CallLog& log_;
  Clock now_;
  std::vector<Pending> pending_;
  Listener listener_;
  int nextId_ = 1;
  Loop* loop_ = nullptr;
  Loop::HookId hook_ = 0;
};

}  // namespace engine::platform
