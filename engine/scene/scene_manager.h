#pragma once
// Scenes by name, created once and kept; one overlay at a time over the
// current scene, modal (touches below are swallowed) or not. Transitions
// run on the tweens; touches are blocked while one runs.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/tweens.h"
#include "engine/scene/scene.h"

namespace engine {

class Stage;
class TouchInput;

enum class Effect { None, Fade, CrossFade, SlideLeft, SlideRight, ZoomOutInFadeRotate };
// "fade", "crossFade", "slideLeft", "slideRight", "zoomOutInFadeRotate", ""
// or "none"; throws std::invalid_argument for anything else.
Effect effectByName(const std::string& name);

struct GotoOptions {
  Effect effect = Effect::None;
  double timeMs = 500;
  nlohmann::json params = nlohmann::json::object();
};

struct OverlayOptions {
  Effect effect = Effect::None;
  double timeMs = 500;
  bool isModal = true;
  nlohmann::json params = nlohmann::json::object();
};

struct UnknownScene : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

class SceneManager {
 public:
  using Factory = std::function<std::unique_ptr<Scene>()>;

  SceneManager(Stage& stage, Tweens& tweens);
  ~SceneManager();

  void registerScene(const std::string& name, Factory make);
  bool isRegistered(const std::string& name) const { return factories_.count(name) != 0; }

  // Goes to a scene by name. Returns false, and does nothing, when that
  // scene is already shown or being shown (a scene never replaces itself);
  // throws UnknownScene for an unregistered name. A running transition is
  // finished at once first; an open overlay is hidden without effect.
  bool gotoScene(const std::string& name, const GotoOptions& opt = {});
  // Shows an overlay over the current scene; one already open is hidden
  // first. Returns false when it is the open overlay already.
  bool showOverlay(const std::string& name, const OverlayOptions& opt = {});
  // Hides the open overlay; false when none is open.
  bool hideOverlay(Effect effect = Effect::None, double timeMs = 500);
  // Runs destroy and frees the scene; it is created again on its next use.
  // The current scene cannot be removed (returns false).
  bool removeScene(const std::string& name);

  std::string currentSceneName() const { return current_; }
  // The scene shown before the current one ("" at first).
  std::string previousSceneName() const { return previous_; }
  std::string overlayName() const { return overlay_; }
  bool inTransition() const { return transitioning_ > 0; }
  // The scene object, or nullptr when it has not been created.
  Scene* scene(const std::string& name) const;
  Scene* currentScene() const { return scene(current_); }
  // Finishes every running transition now (used before the next one).
  void finishTransitions();

 private:
  struct Entry {
    std::unique_ptr<Scene> scene;
    Group* container = nullptr;  // holds the modal blocker and the view
  };
  Entry& ensure(const std::string& name, Group& layer, const nlohmann::json& params, const std::string& parent = {});
  SceneEvent event(const Entry& e, ScenePhase phase, const nlohmann::json& params,
                   const std::string& parent = {}) const;
  void runTransition(Group* out, Group* in, Effect effect, double timeMs, std::function<void()> done);
  void setBlocker(Group& container, bool on);
  void startBlocking();
  void stopBlocking();

  Stage& stage_;
  Tweens& tweens_;
  std::map<std::string, Factory> factories_;
  std::map<std::string, Entry> entries_;
  std::string current_, previous_, overlay_;
  std::vector<std::function<void()>> finishers_;  // completions of running transitions
  int transitioning_ = 0;
  class DisplayObject* blocker_ = nullptr;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace engine
