/*
 * Wires the online modules to the running app and owns them. The client and the social services
 * are built at once, while the notice module waits for an "ok" registration answer and the
 * promotion list for its first request. Local notifications, push notices and scripted pushes all
 * end as one event on the engine's bus. Call installOnline before the app starts, so that its
 * start-up hooks are in place.
 */
#include "game/online/client/online_services.h"

#include "engine/backend/engine.h"

namespace game::online {

OnlineServices::OnlineServices(App& app)
    : app_(app), push_(app.engine().callLog(), app.engine().loop()), backup_(app.engine().callLog()) {
  engine::Engine& engine = app.engine();
  // The fields left out keep their defaults: a 3000 ms connect limit, a lobby search every 20000
  // ms, and real HTTP and TCP links.
  ClientHost host{engine.loop(),
                  engine.events(),
                  engine.timers(),
                  app.http(),
                  app.g(),
                  [&app](const std::string& line) { app.log(line); },
                  [&engine](std::int64_t lo, std::int64_t hi) { return engine.random().range(lo, hi); }};
  client_ = std::make_unique<Client>(std::move(host));
  client_->setOnDeviceRegistered([this] { loadNotice(); });
  social_ = std::make_unique<Social>(app, client_.get());
  // Local notifications reach the app as the same "notification" event as
  // push notices, so the notice module hears both.
  app.notifications().setListener(
      [&engine](const nlohmann::json& e) { engine.events().dispatch(std::string(NOTIFICATION_EVENT), e); });
  // Push tokens and notices too; until the notice module loads nobody listens.
  push_.setListener(
      [&engine](const nlohmann::json& e) { engine.events().dispatch(std::string(NOTIFICATION_EVENT), e); });
  // Scripts stand in for the push service with `push JSON`.
  engine.automation().deliverPush = [this](const nlohmann::json& e) { push_.deliver(e); };
}

// These callbacks capture this object or the engine, so they are cleared before the members go.
OnlineServices::~OnlineServices() {
  app_.notifications().setListener(nullptr);
  push_.setListener(nullptr);
  app_.engine().automation().deliverPush = nullptr;
}

void OnlineServices::loadNotice() {
  // The client calls this after every "ok" answer, so a repeated registration must not replace the
  // module.
  if (notice_) return;  // loaded once, for the life of the app
  App& app = app_;
  NoticeHost host{app.engine().events(),
                  app.http(),
                  app.g(),
                  [&app](const std::string& line) { app.log(line); },
                  [&app](const std::string& title, const std::string& text, const std::vector<std::string>& buttons) {
                    app.alerts().show(title, text, buttons);
                  },
                  [&app](const std::string& url) { app.urlOpener().open(url); },
                  &push_};
  // The module borrows push_, which is declared earlier and so destroyed later; keep that member
  // order.
  notice_ = std::make_unique<Notice>(std::move(host));
}

void OnlineServices::requestPromotionList() {
  if (!appWall_) {
    App& app = app_;
    AppWallHost host{app.http(),
                     app.engine().events(),
                     app.g(),
                     app.store(),
                     app.paths().documents(),
                     [&app](const std::string& line) { app.log(line); },
                     nullptr,
                     &backup_};
    appWall_ = std::make_unique<AppWall>(std::move(host));
  }
  // Runs on every call, so a repeated request fetches again through the same module, with the
  // address taken from the current settings.
  appWall_->getDataFromServer(appWallAddress(app_.g().settings));
}

std::unique_ptr<OnlineServices> installOnline(App& app) {
  auto services = std::make_unique<OnlineServices>(app);
  // The hooks keep this bare pointer. Moving the unique_ptr out leaves the object where it is, but
  // the caller must hold it for as long as either hook can run.
  OnlineServices* s = services.get();
  app.registerDevice = [s](App&) { s->client().clientRegisterDeviceId(); };
  app.requestPromotionList = [s](App&) { s->requestPromotionList(); };
  return services;
}

}  // namespace game::online
