#pragma once
// The app's social services: the share popup and message sharing
// (shareLib), the social share function (`onShare`) and the Facebook
// login (fbHelper), over the platform adapters for the share, mail and SMS
// popups and Facebook. Made once for the running app (OnlineServices owns
// it); the menu reaches it through OnlineServices::social().
#include <memory>
#include <string>

#include "engine/platform/services.h"
#include "game/online/social/fb_helper.h"
#include "game/online/social/share_lib.h"

namespace engine {
class Group;
}

namespace game {
class App;
}

namespace game::online {

class Client;

class Social {
 public:
  // `client` may be null (no profile reaches the game server then).
  Social(App& app, Client* client);
  Social(const Social&) = delete;
  Social& operator=(const Social&) = delete;

  // Adds the share popup for `message` to `parent` (on top) and returns it;
  // it removes itself with its back button.
  engine::Group* showSharePopup(engine::Group& parent, const std::string& message,
                                const Replacements& replacements = {});
  bool onShare(const std::string& service) { return share_.onShare(service); }
  void fbLogin() { fb_.fbLogin(); }

  ShareLib& shareLib() { return share_; }
  FbHelper& fbHelper() { return fb_; }
  // The adapters; tests and tools make services "available" through them.
  engine::platform::Facebook& facebook() { return facebook_; }
  engine::platform::Popups& popups() { return popups_; }

 private:
  engine::platform::Facebook facebook_;
  engine::platform::Popups popups_;
  ShareLib share_;
  FbHelper fb_;
};

}  // namespace game::online
