#pragma once
// fbHelper: Facebook login for online play. A login fetches the player's
// profile ("me") and applies it: the name to the record's myRealName (saved)
// and userName (not saved), the gender and the profile link to the game
// server.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/platform/services.h"

namespace game {
class App;
}

namespace game::online {

class Client;

// The members of a profile that the game uses, each the first string value
// met walking the profile level by level (top-level members first, then
// those of nested objects and arrays).
struct FacebookProfile {
  std::optional<std::string> gender, link, name;
};
FacebookProfile findProfileMembers(const nlohmann::json& profile);

inline constexpr const char* FB_PERMISSIONS[] = {"publish_actions", "user_friends"};

class FbHelper {
 public:
  // `client` may be null: then nothing is sent to the game server.
  FbHelper(App& app, engine::platform::Facebook& facebook, Client* client);

  // Logs "Error: You must set facebook app ID" when facebookAPPID is empty;
  // else sets the pending command to the profile fetch and starts the
  // login with the app id and the two permissions.
  void fbLogin();

  // The Facebook event handler: "session" / "login" runs the pending
  // command; "request" applies an answered profile fetch (or logs
  // "Facebook connect failed"); "dialog" is only logged.
  void onEvent(const nlohmann::json& event);

  // A profile without a (non-empty) "name" changes nothing and sends nothing.
  void applyProfile(const nlohmann::json& profile);

 private:
  enum class Command { None, GetInfo };
  App& app_;
  engine::platform::Facebook& facebook_;
  Client* client_;
  Command pending_ = Command::None;
};

}  // namespace game::online
