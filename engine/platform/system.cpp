/*
 * Implements machine information, URL opening, quit and screen settings, and local notifications.
 * SystemInfo settles a device id in its constructor and keeps it in the documents folder between
 * runs. UrlOpener checks an address, starts the opener as a child process and collects finished
 * children on later calls. Notifications holds a list sorted by due time, which update() drains
 * from the front; the loop constructor hooks that into the Timers stage, while the clock
 * constructor leaves calling it to the owner.
 */
#include "engine/platform/system.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

EM_JS(int, openInNewTab, (const char* url), { return window.open(UTF8ToString(url), "_blank", "noopener") ? 1 : 0; });
#endif

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <random>

extern char** environ;

namespace engine::platform {

namespace {

std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

std::string machineModel() {
  if (auto name = readFile("/sys/devices/virtual/dmi/id/product_name")) {
    std::string m = trim(*name);
    if (!m.empty()) return m;
  }
  return "PC";
}

// Accepts hex digits of either case, though newDeviceId() writes lower case only.
bool isDeviceId(const std::string& s) {
  return s.size() == 32 &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string newDeviceId() {
  std::random_device rd;
  static const char hex[] = "0123456789abcdef";
  std::string id;
  // The mask keeps the low four bits, an index from 0 to 15: 0x2b & 15 is 11, giving 'b'.
  // Thirty-two digits make 128 bits.
  for (int i = 0; i < 32; ++i) id.push_back(hex[rd() & 15u]);
  return id;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

SystemInfo::SystemInfo(const Paths& paths, SystemInfoOptions o)
    : platformName_(o.platformName.empty() ? "Linux" : o.platformName),
      model_(o.model.empty() ? machineModel() : o.model),
      simulator_(o.simulator) {
  const fs::path file = paths.inDocuments("deviceId");
  if (auto saved = readFile(file)) {
    // The id is saved with a trailing newline, which has to go before the exact length check. A
    // file that fails the check is overwritten with a new id.
    std::string id = trim(*saved);
    if (isDeviceId(id)) {
      deviceId_ = id;
      return;
    }
  }
  deviceId_ = newDeviceId();
  // Without a saved id the next run would be another device to the server.
  if (!writeFileAtomic(file, deviceId_ + "\n"))
    throw std::runtime_error("cannot save the device id in " + file.string());
}

bool isOpenableUrl(const std::string& url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;  // no blanks or control characters in an address
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string scheme = lower(url.substr(0, colon));
  const std::string rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") return rest.size() > 2 && rest.compare(0, 2, "//") == 0;
  if (scheme == "market" || scheme == "itms-apps") return !rest.empty();
  return false;
}

UrlOpener::UrlOpener(CallLog& log, UrlOpenerOptions options) : log_(log), options_(std::move(options)) {}

UrlOpener::~UrlOpener() { reap(); }

// WNOHANG makes waitpid return 0 for a child still running, which stays listed. A finished child
// gives its pid and an error gives -1; both are dropped. Nothing here blocks, the destructor
// included.
void UrlOpener::reap() {
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

bool UrlOpener::open(const std::string& url) {
  reap();
  if (!isOpenableUrl(url)) {
    log_.record("system", "openURL", {{"url", url}, {"opened", false}, {"reason", "refused"}});
    return false;
  }
  if (!options_.launch) {
    log_.record("system", "openURL", {{"url", url}, {"opened", true}});
    return true;
  }
#ifdef __EMSCRIPTEN__
  // In the page: a new tab (isOpenableUrl has checked the scheme).
  const bool opened = openInNewTab(url.c_str()) != 0;
  log_.record("system", "openURL", {{"url", url}, {"opened", opened}});
  return opened;
#else
  // argv, not a command line: the address reaches the opener byte for byte.
  std::string program = options_.program;
  // argv needs writable char pointers, hence the local copies of both strings.
  std::string arg = url;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = -1;
  // posix_spawnp returns an error number directly, and pid is meaningful only when that is 0.
  // Success means the opener started, not that it showed the address.
  const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  const bool ok = rc == 0;
  if (ok) {
    children_.push_back(pid);
    lastPid_ = pid;
  }
  log_.record("system", "openURL", {{"url", url}, {"opened", ok}});
  return ok;
#endif
}

void System::requestQuit() {
  log_.record("system", "exit", nlohmann::json::object());
  // Set before the handler runs, so quitRequested() is already true inside it.
  quit_ = true;
  if (onQuit_) onQuit_();
}

void System::setIdleTimer(bool enabled) {
  log_.record("system", "setIdleTimer", {{"enabled", enabled}});
  idleTimer_ = enabled;
  if (onIdleTimer_) onIdleTimer_(enabled);
}

void System::setStatusBarVisible(bool visible) {
  log_.record("system", "setStatusBar", {{"visible", visible}});
  statusBar_ = visible;
}

Notifications::Notifications(CallLog& log, Loop& loop)
    : log_(log), now_([&loop] { return loop.nowMs(); }), loop_(&loop) {
  hook_ = loop.addStageHook(FrameStage::Timers, [this](double) { update(); });
}

// The hook captures this and must be removed before the object goes; the loop therefore has to
// outlive it.
Notifications::~Notifications() {
  if (loop_ != nullptr) loop_->removeStageHook(hook_);
}

int Notifications::schedule(double secondsFromNow, const nlohmann::json& options) {
  const int id = nextId_++;
  // Seconds become clock milliseconds: 1.5 s scheduled at 2000 is due at 3500. Zero or negative
  // delays are due at the next update().
  const double due = now_() + secondsFromNow * 1000.0;
  log_.record("notifications", "schedule", {{"id", id}, {"seconds", secondsFromNow}, {"options", options}});
  pending_.push_back({id, due, options});
  // Stable by due time so equal times keep their scheduling order.
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Pending& a, const Pending& b) { return a.dueMs < b.dueMs; });
  return id;
}

void Notifications::cancel(int id) {
  log_.record("notifications", "cancel", {{"id", id}});
  std::erase_if(pending_, [id](const Pending& p) { return p.id == id; });
}

void Notifications::cancelAll() {
  log_.record("notifications", "cancelAll", nlohmann::json::object());
  pending_.clear();
}

void Notifications::update() {
  const double now = now_();
  // The front is looked up afresh each turn because the listener may change the list. The entry is
  // moved out and erased before the call, so cancelAll() from the listener cannot disturb the one
  // being delivered.
  while (!pending_.empty() && pending_.front().dueMs <= now) {
    Pending p = std::move(pending_.front());
    pending_.erase(pending_.begin());
    // Options that are not an object are replaced by an empty one. The three keys set next
    // overwrite any of the same name in the options.
    nlohmann::json event = p.options.is_object() ? p.options : nlohmann::json::object();
    event["name"] = "notification";
    event["type"] = "local";
    event["id"] = p.id;
    log_.record("notifications", "delivered", {{"id", p.id}});
    if (listener_) listener_(event);  // may schedule or cancel
  }
}

}  // namespace engine::platform
