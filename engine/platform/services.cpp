/*
 * Answers for outside services by writing calls to the shared log and returning a fixed or
 * configured result. Facebook and Push also append JSON events to a queue that update() later
 * empties into the listener, so no answer arrives from inside the call that caused it. Built with
 * a loop, they register update() as a Network stage hook; built without one, they leave update()
 * to their owner. CloudBackup and Popups decide from state that their setters change.
 */
#include "engine/platform/services.h"

#include <stdexcept>

namespace engine::platform {

using nlohmann::json;

void Ads::init(const std::string& provider, const json& options) {
  log_.record("ads", "init", {{"provider", provider}, {"options", options}});
}
void Ads::load(const std::string& adType, const json& options) {
  log_.record("ads", "load", {{"adType", adType}, {"options", options}});
}
bool Ads::show(const std::string& adType, const json& options) {
  log_.record("ads", "show", {{"adType", adType}, {"options", options}, {"shown", false}});
  return false;
}
void Ads::hide() { log_.record("ads", "hide", json::object()); }
bool Ads::isLoaded(const std::string&) const { return false; }

void Analytics::init(const std::string& key) { log_.record("analytics", "init", {{"key", key}}); }
void Analytics::logEvent(const std::string& name, const json& params) {
  log_.record("analytics", "logEvent", {{"name", name}, {"params", params}});
}

bool RemoteDebugger::start() {
  log_.record("debugger", "start", {{"connected", false}});
  return false;
}

// The hook captures this, so its id is kept for the destructor to remove; the loop has to outlive
// this object.
Facebook::Facebook(CallLog& log, Loop& loop) : log_(log), loop_(&loop) {
  hook_ = loop.addStageHook(FrameStage::Network, [this](double) { update(); });
}

Facebook::~Facebook() {
  if (loop_ != nullptr) loop_->removeStageHook(hook_);
}

void Facebook::login(const std::string& appId, const std::vector<std::string>& permissions, Listener listener) {
  log_.record("facebook", "login", {{"appId", appId}, {"permissions", permissions}});
  listener_ = std::move(listener);
  // Success depends only on a profile having been given to setAccount(); the app id and
  // permissions are logged but not checked.
  loggedIn_ = !account_.is_null();
  if (loggedIn_) {
    queued_.push_back({{"name", "fbconnect"},
                       {"type", "session"},
                       {"phase", "login"},
                       {"isError", false},
                       {"token", "stand-in-token"}});
    return;
  }
  queued_.push_back({{"name", "fbconnect"},
                     {"type", "session"},
                     {"phase", "loginFailed"},
                     {"isError", true},
                     {"response", "Facebook is not available on this device"}});
}

// The session ends at once, but the event is queued only if an earlier login() left a listener to
// hear it.
void Facebook::logout() {
  log_.record("facebook", "logout", json::object());
  loggedIn_ = false;
  if (listener_)
    queued_.push_back({{"name", "fbconnect"}, {"type", "session"}, {"phase", "logout"}, {"isError", false}});
}

void Facebook::request(const std::string& path, const std::string& method, const json& params) {
  log_.record("facebook", "request", {{"path", path}, {"method", method}, {"params", params}});
  // Answers go to the listener that login() stored, so a request made before any login is logged
  // and gets no event.
  if (!listener_) return;
  if (loggedIn_ && path == "me") {
    // The profile travels as text, not as nested JSON: an account {"id":7} arrives as the string
    // {"id":7}, which the listener has to parse.
    queued_.push_back({{"name", "fbconnect"}, {"type", "request"}, {"isError", false}, {"response", account_.dump()}});
    return;
  }
  // Two cases end here: a session asking for a path other than "me", and a request with no session
  // at all. The response text tells them apart.
  queued_.push_back({{"name", "fbconnect"},
                     {"type", "request"},
                     {"isError", true},
                     {"response", loggedIn_ ? "unknown request" : "not logged in"}});
}

// Without a listener the events stay queued for a later login() to collect, unlike Push::update(),
// which drops them.
void Facebook::update() {
  if (queued_.empty() || !listener_) return;
  std::vector<json> events;
  // Swapping first lets the listener call login(), logout() or request() during the loop: their
  // events land in the emptied queue and wait for the next update(), and the vector being walked
  // does not change.
  events.swap(queued_);
  const Listener l = listener_;  // the listener may log in again
  for (const json& e : events) l(e);
}

Push::Push(CallLog& log, Loop& loop) : log_(log), loop_(&loop) {
  hook_ = loop.addStageHook(FrameStage::Network, [this](double) { update(); });
}

Push::~Push() {
  if (loop_ != nullptr) loop_->removeStageHook(hook_);
}

void Push::registerDevice(const json& options) { log_.record("push", "register", {{"options", options}}); }

void Push::deliverRegistration(const std::string& token) {
  log_.record("push", "deliverRegistration", {{"token", token}});
  queued_.push_back({{"name", "notification"}, {"type", "remoteRegistration"}, {"token", token}});
}

void Push::deliverNotice(const std::string& alert, const json& custom) {
  log_.record("push", "deliverNotice", {{"alert", alert}, {"custom", custom}});
  json e = {{"name", "notification"}, {"type", "remote"}, {"alert", alert}};
  // A null custom leaves the key out, so listeners can test for its presence.
  if (!custom.is_null()) e["custom"] = custom;
  queued_.push_back(std::move(e));
}

// Checks every member it uses before calling deliverRegistration() or deliverNotice(), so a throw
// leaves both the queue and the log untouched.
void Push::deliver(const json& event) {
  if (!event.is_object()) throw std::invalid_argument("a push event is a JSON object");
  // Treats an absent member and an explicit null alike, as nullptr. The pointer leads into event
  // and is valid only while event lives.
  const auto member = [&event](const char* key) -> const json* {
    const auto it = event.find(key);
    return it == event.end() || it->is_null() ? nullptr : &*it;
  };
  const json* type = member("type");
  if (type != nullptr && !type->is_string()) throw std::invalid_argument("\"type\" is not text");
  if (type != nullptr && *type == "remoteRegistration") {
    const json* token = member("token");
    if (token == nullptr || !token->is_string()) throw std::invalid_argument("a registration needs a \"token\" text");
    deliverRegistration(token->get<std::string>());
    return;
  }
  // Any other type, or none, is taken as a notice. A missing alert becomes empty text:
  // {"custom":{"type":"a"}} queues a notice with alert "" and that custom object.
  const json* alert = member("alert");
  if (alert != nullptr && !alert->is_string()) throw std::invalid_argument("\"alert\" is not text");
  const json* custom = member("custom");
  if (custom != nullptr && !custom->is_object()) throw std::invalid_argument("\"custom\" is not an object");
  deliverNotice(alert != nullptr ? alert->get<std::string>() : std::string(), custom != nullptr ? *custom : json());
}

void Push::update() {
  if (queued_.empty()) return;
  // The queue is emptied before the listener check, which is what drops events nobody hears.
  // Events queued by the listener itself wait for the next update().
  std::vector<json> events;
  events.swap(queued_);
  if (!listener_) return;
  const Listener l = listener_;  // the listener may replace itself
  for (const json& e : events) l(e);
}

// The file check comes before the accepting_ setting, so a missing file reports "no such file"
// even when the device refuses. A directory gets the same reason, since only regular files pass;
// the error_code overload reports file system errors as false instead of throwing.
CloudBackup::Answer CloudBackup::excludeFromBackup(const std::filesystem::path& file) {
  Answer a;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    a.reason = "no such file";
  else if (!accepting_)
    a.reason = "the device refused";
  else
    a.excluded = true;
  json args = {{"path", file.string()}, {"excluded", a.excluded}};
  if (!a.excluded) args["reason"] = a.reason;
  log_.record("backup", "excludeFromBackup", std::move(args));
  return a;
}

// An entry for the bare kind covers every service, while a narrowed entry covers only its own.
// With "social/chat" stored, ("social", "chat") is true but ("social", "") is false; with "social"
// stored, both are true.
bool Popups::available(const std::string& kind, const std::string& service) const {
  for (const std::string& a : available_)
    if (a == kind || (!service.empty() && a == kind + "/" + service)) return true;
  return false;
}

void Popups::setAvailable(const std::string& kind, bool on, const std::string& service) {
  const std::string key = service.empty() ? kind : kind + "/" + service;
  // Erasing before adding keeps each key at most once, so one switch-off is enough. Only the exact
  // key goes: turning off "social" leaves "social/chat" available.
  std::erase(available_, key);
  if (on) available_.push_back(key);
}

bool Popups::canShowPopup(const std::string& kind, const std::string& service) const {
  const bool answer = available(kind, service);
  log_.record("popup", "canShowPopup", {{"kind", kind}, {"service", service}, {"answer", answer}});
  return answer;
}

bool Popups::showPopup(const std::string& kind, const json& options) {
  // A service that is missing or not text counts as none, so the lookup then needs an entry for
  // the bare kind.
  const std::string service = options.is_object() && options.contains("service") && options["service"].is_string()
                                  ? options["service"].get<std::string>()
                                  : std::string();
  const bool shown = available(kind, service);
  log_.record("popup", "showPopup", {{"kind", kind}, {"options", options}, {"shown", shown}});
  return shown;
}

bool Leaderboard::init(const std::string& provider, const json& options) {
  log_.record("leaderboard", "init", {{"provider", provider}, {"options", options}, {"signedIn", false}});
  return false;
}
bool Leaderboard::show(const std::string& what, const json& options) {
  log_.record("leaderboard", "show", {{"what", what}, {"options", options}, {"shown", false}});
  return false;
}
// Only logged: this class has no listener or queue through which an answer could come back.
void Leaderboard::request(const std::string& what, const json& options) {
  log_.record("leaderboard", "request", {{"what", what}, {"options", options}});
}

}  // namespace engine::platform
