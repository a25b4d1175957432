#pragma once
// `msgEditOverlay`: the player rewrites the quick chat messages offered
// during online frames. A list of the messages slides aside for an editor
// of the tapped one; an accepted text replaces that entry of
// existData.defaultMsgs and the record is saved.
#include <string>

#include "engine/scene/scene.h"

namespace engine {
class Group;
namespace ui {
class ListView;
class TextField;
}  // namespace ui
}  // namespace engine

namespace game {

class App;

class MsgEditOverlay : public engine::Scene {
 public:
  explicit MsgEditOverlay(App& app) : app_(app) {}

  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  // Row n (1-based) into the editor.
  void editRow(int n);
  // The field's text into entry n when it is short enough, not empty and
  // changed. True when it saved.
  bool commit();

 private:
  void build(engine::Group& view);
  void fillList();
  void slideTo(double x);
  void okPressed();

  App& app_;
  engine::Group* slider_ = nullptr;
  engine::ui::ListView* list_ = nullptr;
  engine::ui::TextField* field_ = nullptr;
  int row_ = 0;            // the row being edited, 0 when none
  std::string startText_;  // its text when the editor opened
  std::string committed_;  // last text committed in this edit (one alert per text)
  bool hasCommitted_ = false;
  bool editorShown_ = false;
};

}  // namespace game
