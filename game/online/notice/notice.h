#pragma once
// Push notices: reports the device's push token to the game server and acts
// on the notices that arrive ("message" shows an alert, "browser" and
// "market" open their address). Loaded once the device registration has
// been answered "ok"; from then on it hears the app-wide "notification"
// events (the platform's push and local notification events).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/event_bus.h"
#include "engine/net/http.h"
#include "engine/platform/services.h"
#include "game/shell/globals.h"
#include "game/shell/log.h"

namespace game::online {

inline constexpr std::string_view NOTIFICATION_EVENT = "notification";

struct NoticeHost {
  engine::EventBus& events;
  engine::net::HttpClient& http;
  // Reads myDeviceID, settings.gameServerUrl, settings.pushAppName,
  // settings.pushSenderId.
  const Globals& g;
  LogFn log;
  // A native alert: title, text, buttons.
  std::function<void(const std::string&, const std::string&, const std::vector<std::string>&)> showAlert;
  // Opens an address with the system; only http, https and store addresses
  // ever reach it.
  std::function<void(const std::string&)> openUrl;
  // The platform's push service, told to register when the module loads.
  engine::platform::Push* push = nullptr;
};

class Notice {
 public:
  // Loading: installs onNotification as the "notification" listener and
  // asks the push service to register the device.
  explicit Notice(NoticeHost host);
  ~Notice();
  Notice(const Notice&) = delete;
  Notice& operator=(const Notice&) = delete;

  // event: {"type": "remoteRegistration", "token"} or a notice
  // {"type", "alert", "custom": {"type", "content"}}.
  void onNotification(const nlohmann::json& event);

  // The push token last delivered, empty before the first.
  const std::string& googleRegistrationId() const { return googleRegistrationId_; }

 private:
  void reportToken();

  NoticeHost host_;
  std::string googleRegistrationId_;
  engine::EventBus::ListenerId listener_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace game::online
