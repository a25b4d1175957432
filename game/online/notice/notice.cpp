/*
 * Listens for the app-wide notification events and acts on them. A registration event stores the
 * device token and sends it to the game server; other events are read for a custom part that asks
 * for an alert or an address to open. The listener stays installed from construction to
 * destruction.
 */
#include "game/online/notice/notice.h"

#include "engine/platform/system.h"

namespace game::online {

using nlohmann::json;

namespace {

std::string textOf(const json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  // get<std::string>() throws on a value that is not a string, so such a value is read as empty,
  // like a missing key.
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Notice::Notice(NoticeHost host) : host_(std::move(host)) {
  if (!host_.log) host_.log = consoleLog;
  // The log default above has to come first, as onNotification calls log unchecked, and the
  // listener is in place before the device is asked to register.
  listener_ = host_.events.addListener(std::string(NOTIFICATION_EVENT), [this](const json& e) { onNotification(e); });
  if (host_.push != nullptr) host_.push->registerDevice({{"senderId", host_.g.settings.pushSenderId}});
}

Notice::~Notice() { host_.events.removeListener(listener_); }

void Notice::onNotification(const json& event) {
  if (!event.is_object()) return;
  if (textOf(event, "type") == "remoteRegistration") {
    googleRegistrationId_ = textOf(event, "token");
    reportToken();
    host_.log("### --- Registration Event ---");
    return;
  }
  host_.log("### --- Notification Event ---");
  const auto custom = event.find("custom");
  if (custom == event.end() || !custom->is_object()) return;
  const std::string kind = textOf(*custom, "type");
  const std::string content = textOf(*custom, "content");
  if (kind == "message") {
    if (host_.showAlert) host_.showAlert(textOf(event, "alert"), content, {"OK"});
  } else if (kind == "browser" || kind == "market") {
    // A notice is outside input: nothing but web and store pages is opened.
    if (!engine::platform::isOpenableUrl(content)) {
      host_.log("notice: refused to open \"" + content + "\"");
      return;
    }
    if (host_.openUrl) host_.openUrl(content);
  }
}

void Notice::reportToken() {
  const std::string url = host_.g.settings.gameServerUrl + "/api/push.php?" +
                          engine::net::buildQuery({{"send_id", ""},
                                                   {"reg_id", googleRegistrationId_},
                                                   {"device_id", host_.g.myDeviceID},
                                                   {"app_name", host_.g.settings.pushAppName}});
  std::weak_ptr<int> alive = alive_;
  host_.http.get(url, [this, alive](const engine::net::HttpResponse& r) {
    // alive_ dies with the Notice, so an answer arriving later is dropped before it touches host_.
    if (alive.expired()) return;
    if (r.isError) host_.log("Network error! push token report: " + r.error);
  });
}

}  // namespace game::online
