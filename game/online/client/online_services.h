#pragma once
// The online modules made for the running app: the client (created with the
// app, lives for the whole run), the push-notice module (loaded at the first
// "ok" registration), the promotion list (made when start-up asks for it)
// and the social services (sharing, Facebook login). installOnline fills the app's start-up hooks for the device
// registration and the promotion list request.
#include <memory>

#include "engine/platform/services.h"
#include "game/online/client/client.h"
#include "game/online/notice/notice.h"
#include "game/online/promo/app_wall.h"
#include "game/online/social/social.h"
#include "game/shell/app.h"

namespace game::online {

class OnlineServices {
 public:
  explicit OnlineServices(App& app);
  ~OnlineServices();
  OnlineServices(const OnlineServices&) = delete;
  OnlineServices& operator=(const OnlineServices&) = delete;

  Client& client() { return *client_; }
  // Null until start-up requested the promotion list.
  AppWall* appWall() { return appWall_.get(); }
  // Null until the device registration was answered "ok".
  Notice* notice() { return notice_.get(); }
  engine::platform::Push& push() { return push_; }
  // Asked by the promotion list to keep its icons out of the cloud backup.
  engine::platform::CloudBackup& backup() { return backup_; }
  // Sharing and the Facebook login (made with the client).
  Social& social() { return *social_; }

  // Start-up step 10: makes the promotion module and fetches the list.
  void requestPromotionList();

 private:
  void loadNotice();

  App& app_;
  engine::platform::Push push_;
  engine::platform::CloudBackup backup_;
  std::unique_ptr<Client> client_;
  std::unique_ptr<Notice> notice_;
  std::unique_ptr<AppWall> appWall_;
  std::unique_ptr<Social> social_;
};

// Creates the services and sets app.registerDevice and
// app.requestPromotionList; call before app.start().
std::unique_ptr<OnlineServices> installOnline(App& app);

}  // namespace game::online
