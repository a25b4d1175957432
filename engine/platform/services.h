#pragma once
// Outside services this desktop build has none of: ads, analytics, the
// remote debugger, Facebook, push, the social share popup, mail and SMS forms
// and a game network's leaderboard. Each adapter records every call with its
// arguments in the CallLog and answers as a device without the service
// would: nothing shown, nothing loaded, logins fail. Never a faked success.

#include "engine/core/loop.h"
#include "engine/platform/call_log.h"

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

    // Answers {"name":"fbconnect","type":"session","phase":"loginFailed","isError":true}.
    void login(const std::string& appId, const std::vector<std::string>& permissions, Listener listener);
    void logout();
    // Answers {"type":"request","isError":true}.
    void request(const std::string& path, const std::string& method, const nlohmann::json& params = nlohmann::json::object());
    void update();
    std::size_t pendingEvents() const { return queued_.size(); }

private:
    CallLog& log_;
    Listener listener_;
    std::vector<nlohmann::json> queued_;
    Loop* loop_ = nullptr;
    Loop::HookId hook_ = 0;
};

class Push {
public:
    explicit Push(CallLog& log) : log_(log) {}
    // No push service: no "remoteRegistration" event ever comes.
    void registerDevice(const nlohmann::json& options = nlohmann::json::object());

private:
    CallLog& log_;
};

// The platform popups: "social" (share), "mail", "sms", "appStore".
class Popups {
public:
    explicit Popups(CallLog& log) : log_(log) {}
    bool canShowPopup(const std::string& kind, const std::string& service = {}) const;
    // False: nothing can be shown.
    bool showPopup(const std::string& kind, const nlohmann::json& options = nlohmann::json::object());

private:
    CallLog& log_;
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
