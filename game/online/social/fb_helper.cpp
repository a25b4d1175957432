/*
 * Turns Facebook events into profile data for the record and the game server. fbLogin sets the
 * pending command and starts the login; onEvent answers the login event by requesting "me", and
 * passes the answered profile to applyProfile, which picks out its members with
 * findProfileMembers.
 */
#include "game/online/social/fb_helper.h"

#include <deque>

#include "engine/net/codec.h"
#include "game/online/client/client.h"
#include "game/shell/app.h"

namespace game::online {

using nlohmann::json;

// A queue gives the level order: in {"user":{"name":"A"},"name":"B"} the nested object waits until
// the top-level members are read, so name is B. The queue holds pointers into profile, which must
// stay unchanged during the walk.
FacebookProfile findProfileMembers(const json& profile) {
  FacebookProfile found;
  std::deque<const json*> level{&profile};
  auto keep = [](std::optional<std::string>& slot, const json& v) {
    // The first string wins; a non-string value leaves the slot open for a later one.
    if (!slot && v.is_string()) slot = v.get<std::string>();
  };
  while (!level.empty()) {
    const json* node = level.front();
    level.pop_front();
    if (node->is_object()) {
      for (auto it = node->begin(); it != node->end(); ++it) {
        if (it.key() == "gender")
          keep(found.gender, *it);
        else if (it.key() == "link")
          keep(found.link, *it);
        else if (it.key() == "name")
          keep(found.name, *it);
        if (it->is_structured()) level.push_back(&*it);
      }
    } else if (node->is_array()) {
      for (const json& v : *node)
        if (v.is_structured()) level.push_back(&v);
    }
  }
  return found;
}

FbHelper::FbHelper(App& app, engine::platform::Facebook& facebook, Client* client)
    : app_(app), facebook_(facebook), client_(client) {}

void FbHelper::fbLogin() {
  const std::string& appId = app_.g().facebookAPPID;
  if (appId.empty()) {
    app_.log("Error: You must set facebook app ID");
    return;
  }
  pending_ = Command::GetInfo;
  facebook_.login(appId, {std::begin(FB_PERMISSIONS), std::end(FB_PERMISSIONS)}, [this](const json& e) { onEvent(e); });
}

void FbHelper::onEvent(const json& event) {
  if (!event.is_object()) return;
  const std::string type = event.value("type", "");
  if (type == "session") {
    if (event.value("phase", "") != "login") return;
    if (pending_ == Command::GetInfo) facebook_.request("me", "GET");
  } else if (type == "request") {
    if (event.value("isError", false)) {
      app_.log("Facebook connect failed");
      return;
    }
    const json& response = event.contains("response") ? event["response"] : json();
    // The answer may be JSON text or an already parsed object; a missing response becomes null and
    // fails the object check below.
    const auto profile =
        response.is_string() ? engine::net::decodeJson(response.get<std::string>()) : std::optional<json>(response);
    if (!profile || !profile->is_object()) {
      app_.log("Facebook connect failed: the answer is no profile");
      return;
    }
    if (pending_ == Command::GetInfo) applyProfile(*profile);
  } else if (type == "dialog") {
    app_.log("Facebook dialog: " + event.dump());
  }
}

void FbHelper::applyProfile(const json& profile) {
  const FacebookProfile p = findProfileMembers(profile);
  if (!p.name || p.name->empty()) {
    app_.log("Facebook profile without a name, ignored");
    return;
  }
  SavedData& record = app_.g().existData;
  record.myRealName = *p.name;
  app_.saveRecord();
  // Not saved now: the next save of the record, by any module, keeps it.
  record.userName = *p.name;
  // Without a client the record is still updated; gender and link are sent only if the profile had
  // them.
  if (client_ == nullptr) return;
  if (p.gender) client_->clientUpdateSex(*p.gender);
  if (p.link) client_->clientUpdateFbPage(*p.link);
}

}  // namespace game::online
