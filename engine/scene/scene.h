#pragma once
// One screen of the app. The scene manager creates it once (create), shows
// it on every entry (show will/did), hides it when another takes its place
// (hide will/did) and destroys it only when asked (destroy). Every scene has
// the same small interface, so the manager never special-cases one.
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

class Group;
class SceneManager;

enum class ScenePhase { Will, Did };
const char* toString(ScenePhase p);

struct SceneEvent {
  ScenePhase phase = ScenePhase::Will;  // create and destroy always Did
  nlohmann::json params = nlohmann::json::object();
  Group* view = nullptr;
  SceneManager* manager = nullptr;
  std::string parent;  // for an overlay: the scene it is shown over
};

class Scene {
 public:
  virtual ~Scene() = default;
  // The view is created before create() and owned by the manager.
  virtual void create(const SceneEvent&) {}
  virtual void show(const SceneEvent&) {}
  virtual void hide(const SceneEvent&) {}
  virtual void destroy(const SceneEvent&) {}
  // Adds this scene's state to the automation dump (fields of `out`).
  virtual void dumpState(nlohmann::json& /*out*/) const {}

  Group* view() const { return view_; }
  const std::string& sceneName() const { return name_; }

 private:
  friend class SceneManager;
  Group* view_ = nullptr;
  std::string name_;
};

}  // namespace engine
