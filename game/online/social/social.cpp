/*
 * Builds the platform adapters and the helpers over them, and hands each new share popup to a
 * parent group.
 */
#include "game/online/social/social.h"

#include "engine/backend/engine.h"
#include "engine/display/group.h"
#include "game/shell/app.h"

namespace game::online {

// ShareLib's constructor already queries popups_, so the adapters must be declared before the
// helpers.
Social::Social(App& app, Client* client)
    : facebook_(app.engine().callLog(), app.engine().loop()),
      popups_(app.engine().callLog()),
      share_(app, popups_),
      fb_(app, facebook_, client) {}

engine::Group* Social::showSharePopup(engine::Group& parent, const std::string& message,
                                      const Replacements& replacements) {
  return parent.add(share_.init(message, replacements));
}

}  // namespace game::online
