#pragma once
// Outside services this desktop build has none of: ads, analytics, the
// remote debugger, Facebook, push, the cloud backup, the social share popup,
// mail and SMS forms and a game network's leaderboard. Each adapter records every call with its
// arguments in the CallLog and answers as a device without the service
// would: nothing shown, nothing loaded, logins fail. Never a faked success.

#include "engine/core/loop.h"
#include "engine/platform/call_log.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine::platform {

class Ads {
 public:
  explicit Ads(CallLog& log) : log_(log) {}
  void init(const std::string& provider, const nlohmann::json& options = nlohmann::json::object());
  void load(const std::string& adType, const nlohmann::json& options = nlohmann::json::object());
  // False: no advert is ever loaded here.
  bool show(const std::string& adType, const nlohmann::json& options = nlohmann::json::object());
  void hide();
  bool isLoaded(const std::string& adType) const;

 private:
  CallLog& log_;
};

class Analytics {
 public:
  explicit Analytics(CallLog& log) : log_(log) {}
  void init(const std::string& key);
  void logEvent(const std::string& name, const nlohmann::json& params = nlohmann::json::object());

 private:
  CallLog& log_;
};

class RemoteDebugger {
 public:
  explicit RemoteDebugger(CallLog& log) : log_(log) {}
  // False: no debugger answers. The caller logs its one line.
  bool start();

 private:
  CallLog& log_;
};

// Events are delivered from update(), as a real login answers later.
class Facebook {
 public:
  using Listener = std::function<void(const nlohmann::json& event)>;
  explicit Facebook(CallLog& log) : log_(log) {}
  // Answers are delivered in the loop's Network stage.
  Facebook(CallLog& log, Loop& loop);
  ~Facebook();
  Facebook(const Facebook&) = delete;
  Facebook& operator=(const Facebook&) = delete;

  // Answers {"name":"fbconnect","type":"session","phase":"loginFailed","isError":true};
  // with a signed-in account {"type":"session","phase":"login","isError":false,"token"}.
  void login(const std::string& appId, const std::vector<std::string>& permissions, Listener listener);
  void logout();
  // Answers {"type":"request","isError":true}; with a signed-in account and
  // a logged-in session, "me" answers {"type":"request","isError":false,
  // "response": the profile as JSON text}.
  void request(const std::string& path, const std::string& method,
               const nlohmann::json& params = nlohmann::json::object());
  void update();
  std::size_t pendingEvents() const { return queued_.size(); }

  // Stands in for an account signed in on the device, for tests and tools:
  // logins succeed and "me" answers `profile`. Null: no account (default).
  void setAccount(nlohmann::json profile) { account_ = std::move(profile); }

 private:
  CallLog& log_;
  Listener listener_;
  nlohmann::json account_;
  bool loggedIn_ = false;
  std::vector<nlohmann::json> queued_;
  Loop* loop_ = nullptr;
  Loop::HookId hook_ = 0;
};

// No push service answers here, so no token comes by itself. Tests and
// tools stand in for the service with deliverRegistration / deliverNotice;
// their events reach the listener from update(), between frames, as a real
// service's would.
class Push {
 public:
  using Listener = std::function<void(const nlohmann::json& event)>;
  explicit Push(CallLog& log) : log_(log) {}
  // Events are delivered in the loop's Network stage.
  Push(CallLog& log, Loop& loop);
  ~Push();
  Push(const Push&) = delete;
  Push& operator=(const Push&) = delete;

  void registerDevice(const nlohmann::json& options = nlohmann::json::object());
  // Receives {"name":"notification","type":"remoteRegistration","token"}
  // and {"name":"notification","type":"remote","alert","custom"}.
  void setListener(Listener l) { listener_ = std::move(l); }

  // What the service would send: a new token, or a notice (`custom` is its
  // own fields, "type" and "content"; null for a notice without them).
  void deliverRegistration(const std::string& token);
  void deliverNotice(const std::string& alert, const nlohmann::json& custom = nullptr);
  // Either of them from one event as the service sends it:
  // {"type": "remoteRegistration", "token"}, or a notice {"alert",
  // "custom": {"type", "content"}} (any other "type", or none). Throws
  // std::invalid_argument naming the member that is wrong; nothing is
  // queued then.
  void deliver(const nlohmann::json& event);
  // Hands the queued events to the listener, oldest first. Without a
  // listener they are dropped: nobody hears them.
  void update();
  std::size_t pendingEvents() const { return queued_.size(); }

 private:
  CallLog& log_;
  Listener listener_;
  std::vector<nlohmann::json> queued_;
  Loop* loop_ = nullptr;
  Loop::HookId hook_ = 0;
};

// The device's cloud backup. Nothing is backed up here; asking to keep a
// file out of it is recorded and answered as the layer is set: accepted by
// default, refused after setAccepting(false), as a device with no backup
// space or a locked account answers. A file that does not exist is refused.
class CloudBackup {
 public:
  struct Answer {
    bool excluded = false;
    std::string reason;  // why it was refused; empty when excluded
    explicit operator bool() const { return excluded; }
  };

  explicit CloudBackup(CallLog& log) : log_(log) {}
  Answer excludeFromBackup(const std::filesystem::path& file);

  void setAccepting(bool accepting) { accepting_ = accepting; }
  bool accepting() const { return accepting_; }

 private:
  CallLog& log_;
  bool accepting_ = true;
};

// The platform popups: "social" (share), "mail", "sms", "appStore".
class Popups {
 public:
  explicit Popups(CallLog& log) : log_(log) {}
  bool canShowPopup(const std::string& kind, const std::string& service = {}) const;
  // False: nothing can be shown. A kind made available is "shown": the
  // call is recorded with "shown": true and nothing else happens.
  bool showPopup(const std::string& kind, const nlohmann::json& options = nlohmann::json::object());

  // Stands in for a device that has the popup (a mail account, a
  // Twitter login ...), for tests and tools. `service` narrows "social".
  void setAvailable(const std::string& kind, bool available, const std::string& service = {});

 private:
  bool available(const std::string& kind, const std::string& service) const;
  CallLog& log_;
  std::vector<std::string> available_;  // "kind" or "kind/service"
};

class Leaderboard {
 public:
  explicit Leaderboard(CallLog& log) : log_(log) {}
  // False: no game network signed in.
  bool init(const std::string& provider, const nlohmann::json& options = nlohmann::json::object());
  bool show(const std::string& what, const nlohmann::json& options = nlohmann::json::object());
  void request(const std::string& what, const nlohmann::json& options = nlohmann::json::object());

 private:
  CallLog& log_;
};

}  // namespace engine::platform
