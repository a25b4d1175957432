/*
 * Scenes are built by ensure() on first use and kept in entries_, each in a container whose child
 * 0 is a touch catcher and child 1 the scene's view. gotoScene(), showOverlay() and hideOverlay()
 * share one path: settle running transitions, send the Will events, update the names, then hand
 * runTransition() a closure that resets the containers and sends the Did events. That closure runs
 * at once when there is no effect, otherwise after the last tween or when finishTransitions()
 * forces it. The names change before the animation starts, so a query during a transition already
 * gives the new state.
 */
#include "engine/scene/scene_manager.h"

#include <iostream>

#include "engine/display/group.h"
#include "engine/display/shapes.h"
#include "engine/display/stage.h"
#include "engine/display/tween_props.h"

namespace engine {
namespace {

// Put on each tween that runTransition() starts, so cancelTag() can drop them without touching the
// app's other tweens.
constexpr const char* kTransitionTag = "engine.sceneTransition";

// Puts a container at rest: centred on the content area (so zooms and
// rotations turn around the middle), opaque, unscaled.
void rest(Group& c, const Stage& s) {
  c.setPosition(s.width() / 2, s.height() / 2);
  c.setScale(1, 1);
  c.setRotation(0);
  c.setAlpha(1);
}

std::unique_ptr<RectShape> fullScreenCatcher(const Stage& s) {
  // Larger than any letterbox band, centred on the content area.
  auto r = std::make_unique<RectShape>(s.width() * 4, s.height() * 4);
  // Alpha 0 keeps it unseen, and the explicit hit-test flag lets it take touches all the same; the
  // listener's true ends the touch here.
  r->setAlpha(0);
  r->setHitTestable(true);
  r->addTouchListener([](const TouchEvent&) { return true; });
  return r;
}

}  // namespace

const char* toString(ScenePhase p) { return p == ScenePhase::Will ? "will" : "did"; }

// The match is exact, so "Fade" with a capital throws.
Effect effectByName(const std::string& name) {
  if (name.empty() || name == "none") return Effect::None;
  if (name == "fade") return Effect::Fade;
  if (name == "crossFade") return Effect::CrossFade;
  if (name == "slideLeft") return Effect::SlideLeft;
  if (name == "slideRight") return Effect::SlideRight;
  if (name == "zoomOutInFadeRotate") return Effect::ZoomOutInFadeRotate;
  throw std::invalid_argument("unknown transition effect \"" + name + "\"");
}

SceneManager::SceneManager(Stage& stage, Tweens& tweens) : stage_(stage), tweens_(tweens) {
  auto b = fullScreenCatcher(stage_);
  b->setPosition(stage_.width() / 2, stage_.height() / 2);
  b->setVisible(false);
  b->setHitTestable(false);
  // The root group owns the blocker from here on; blocker_ is a plain pointer used to toggle and
  // raise it.
  blocker_ = stage_.root().add(std::move(b));
}

// Transition tweens hold completions that capture this, so they must not run on after the manager
// is gone.
SceneManager::~SceneManager() { tweens_.cancelTag(kTransitionTag); }

// Registering a name again replaces its factory, but a scene already created from the old one
// stays in use until removeScene().
void SceneManager::registerScene(const std::string& name, Factory make) { factories_[name] = std::move(make); }

Scene* SceneManager::scene(const std::string& name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : it->second.scene.get();
}

// Null params become an empty object, so a scene can look up fields without testing for null
// first. The const_cast is there because this method is const while scenes need a manager they can
// call to navigate.
SceneEvent SceneManager::event(const Entry& e, ScenePhase phase, const nlohmann::json& params,
                               const std::string& parent) const {
  SceneEvent ev;
  ev.phase = phase;
  ev.params = params.is_null() ? nlohmann::json::object() : params;
  ev.view = e.scene->view();
  ev.manager = const_cast<SceneManager*>(this);
  ev.parent = parent;
  return ev;
}

// The params and parent given here reach only create(), so a scene that already exists learns of
// new ones through show(). Adding to a std::map leaves its other elements in place, which keeps
// the outgoing entry pointer in gotoScene() valid across this call.
SceneManager::Entry& SceneManager::ensure(const std::string& name, Group& layer, const nlohmann::json& params,
                                          const std::string& parent) {
  auto it = entries_.find(name);
  if (it != entries_.end()) {
    // One scene can serve as an overlay now and as the main scene later, so its container moves to
    // the layer asked for.
    layer.adopt(it->second.container);  // on top of its layer
    return it->second;
  }
  auto f = factories_.find(name);
  if (f == factories_.end()) throw UnknownScene("unknown scene \"" + name + "\"");
  Entry e;
  e.scene = f->second();
  if (!e.scene) throw UnknownScene("scene \"" + name + "\" factory returned nothing");
  e.container = layer.make<Group>();
  e.container->name = name;
  // Must be the first child: setBlocker() finds it as child(0), and the view added after it lies
  // above it. Position 0, 0 is already the middle of the content area, because the container's own
  // origin is put there.
  auto* catcher = e.container->add(fullScreenCatcher(stage_));
  catcher->setPosition(0, 0);
  catcher->setVisible(false);
  catcher->setHitTestable(false);
  Group* view = e.container->make<Group>();
  // Undoes the container's centring, so the scene can lay itself out from the top left. With a
  // width of 320 the container rests at x 160 and the view at -160, which puts the view's x 0 at
  // the left edge.
  view->setPosition(-stage_.width() / 2, -stage_.height() / 2);
  e.scene->view_ = view;
  e.scene->name_ = name;
  rest(*e.container, stage_);
  e.container->setVisible(false);
  // Stored before create() runs, so scene() already finds the new scene from inside its own
  // create().
  Entry& stored = entries_[name] = std::move(e);
  SceneEvent ev = event(stored, ScenePhase::Did, params, parent);
  stored.scene->create(ev);
  return stored;
}

void SceneManager::setBlocker(Group& container, bool on) {
  DisplayObject* catcher = container.child(0);
  catcher->setVisible(on);
  catcher->setHitTestable(on);
}

void SceneManager::startBlocking() {
  ++transitioning_;
  blocker_->setVisible(true);
  blocker_->setHitTestable(true);
  // Raised on each start, so it also covers what was added to the root since the last transition.
  blocker_->toFront();
}

// The blocker goes away only when the count falls back to 0, and the first test keeps the count
// from going negative.
void SceneManager::stopBlocking() {
  if (transitioning_ > 0 && --transitioning_ == 0) {
    blocker_->setVisible(false);
    blocker_->setHitTestable(false);
  }
}

void SceneManager::finishTransitions() {
  if (finishers_.empty()) return;
  // Cancelled before the finishers run, or the tweens would go on writing to containers that the
  // finishers have just put at rest.
  tweens_.cancelTag(kTransitionTag);
  // A Did handler may start another transition, which adds to finishers_, so the loop runs over a
  // list of its own.
  auto pending = std::move(finishers_);
  finishers_.clear();
  for (auto& f : pending) f();
}

// Either group may be null: an overlay has only one side, and so does the very first scene.
// Without an effect or with no time, done() runs before this returns and touches are not blocked,
// so the caller's Did events come out within the same call.
void SceneManager::runTransition(Group* out, Group* in, Effect effect, double timeMs, std::function<void()> done) {
  if (effect == Effect::None || timeMs <= 0) {
    done();
    return;
  }
  startBlocking();
  // The completion runs once: from the last tween, or from finishTransitions().
  auto once = std::make_shared<std::function<void()>>();
  *once = [this, done = std::move(done)]() mutable {
    // Empty after the first run, which makes a second call harmless. That happens when done()
    // itself starts a transition, as this closure is still in finishers_ then.
    if (!done) return;
    auto d = std::move(done);
    done = nullptr;
    // Lifted before d(), so a Did handler sees inTransition() without this transition counted.
    stopBlocking();
    d();
  };
  finishers_.push_back([once] { (*once)(); });

  const double W = stage_.width();
  TweenDef base;
  base.tag = kTransitionTag;
  base.timeMs = timeMs;
  TweenDef half = base;
  half.timeMs = timeMs / 2;
  // The Did handler may have started the next transition by the time the closure returns; the
  // finisher of that one must stay in the list, hence the test.
  auto finish = [this, once] {
    (*once)();
    // Drop finishers whose work is done.
    if (!inTransition()) finishers_.clear();
  };
  // One tween alone carries the completion. With two groups it is the incoming one's, which never
  // ends before the outgoing one's.
  Group* last = in ? in : out;
  auto def = [&](TweenDef d, Group* g, double delay = 0) {
    d.delayMs = delay;
    if (g == last) d.onComplete = finish;
    return d;
  };
  const double cx = W / 2;
  switch (effect) {
    // The two halves follow each other: with 500 ms the old scene fades out until 250, and the new
    // one fades in from 250 to 500. A group on its own, such as an overlay, starts without delay
    // and takes just 250 ms.
    case Effect::Fade:
      if (out) tweenTo(tweens_, *out, {{Prop::Alpha, 0}}, def(half, out));
      if (in) {
        in->setAlpha(0);
        tweenTo(tweens_, *in, {{Prop::Alpha, 1}}, def(half, in, out ? timeMs / 2 : 0));
      }
      break;
    case Effect::CrossFade:
      if (out) tweenTo(tweens_, *out, {{Prop::Alpha, 0}}, def(base, out));
      if (in) {
        in->setAlpha(0);
        tweenTo(tweens_, *in, {{Prop::Alpha, 1}}, def(base, in));
      }
      break;
    case Effect::SlideLeft:
    case Effect::SlideRight: {
      // Both groups travel one full width the same way. For SlideLeft with a width of 320, the old
      // scene moves from x 160 to -160 while the new one moves from 480 to 160.
      const double dir = effect == Effect::SlideLeft ? -1 : 1;
      if (out) tweenTo(tweens_, *out, {{Prop::X, cx + dir * W}}, def(base, out));
      if (in) {
        in->setX(cx - dir * W);
        tweenTo(tweens_, *in, {{Prop::X, cx}}, def(base, in));
      }
      break;
    }
    // Timed in halves like Fade. The outgoing container ends at scale 0 and alpha 0; the rest() in
    // the caller's closure makes it usable for its next entry.
    case Effect::ZoomOutInFadeRotate:
      if (out)
        tweenTo(tweens_, *out, {{Prop::XScale, 0}, {Prop::YScale, 0}, {Prop::Rotation, 360}, {Prop::Alpha, 0}},
                def(half, out));
      if (in) {
        in->setScale(0, 0);
        in->setRotation(-360);
        in->setAlpha(0);
        tweenTo(tweens_, *in, {{Prop::XScale, 1}, {Prop::YScale, 1}, {Prop::Rotation, 0}, {Prop::Alpha, 1}},
                def(half, in, out ? timeMs / 2 : 0));
      }
      break;
    case Effect::None:
      break;
  }
}

// The order of events is hide Will, create on a first visit, show Will, the effect, hide Did, show
// Did. With no current scene the two hide events are left out.
bool SceneManager::gotoScene(const std::string& name, const GotoOptions& opt) {
  if (!factories_.count(name)) throw UnknownScene("unknown scene \"" + name + "\"");
  // current_ is the target from the start of a transition, so this also
  // refuses a scene that is being shown.
  if (name == current_) {
    std::cerr << "scene: refused to go to \"" << name << "\", it is already shown\n";
    return false;
  }
  finishTransitions();
  // Done while current_ is still the old scene, so the overlay's hide events name that scene as
  // their parent.
  if (!overlay_.empty()) hideOverlay(Effect::None, 0);

  Entry* out = current_.empty() ? nullptr : &entries_.at(current_);
  if (out) out->scene->hide(event(*out, ScenePhase::Will, opt.params));
  Entry& in = ensure(name, stage_.sceneLayer(), opt.params);
  rest(*in.container, stage_);
  in.container->setVisible(true);
  // Changed before show(), so the new scene already finds itself current when it asks the manager.
  previous_ = current_;
  current_ = name;
  in.scene->show(event(in, ScenePhase::Will, opt.params));

  Group* outC = out ? out->container : nullptr;
  Group* inC = in.container;
  Scene* outS = out ? out->scene.get() : nullptr;
  Scene* inS = in.scene.get();
  // Copied, because with an effect the completion runs after this call has returned and opt may be
  // gone.
  const nlohmann::json params = opt.params;
  runTransition(outC, inC, opt.effect, opt.timeMs, [this, outC, inC, outS, inS, params] {
    if (outC) {
      outC->setVisible(false);
      rest(*outC, stage_);
      SceneEvent ev;
      ev.phase = ScenePhase::Did;
      ev.params = params;
      ev.view = outS->view();
      ev.manager = this;
      outS->hide(ev);
    }
    rest(*inC, stage_);
    SceneEvent ev;
    ev.phase = ScenePhase::Did;
    ev.params = params;
    ev.view = inS->view();
    ev.manager = this;
    inS->show(ev);
  });
  return true;
}

bool SceneManager::showOverlay(const std::string& name, const OverlayOptions& opt) {
  if (!factories_.count(name)) throw UnknownScene("unknown scene \"" + name + "\"");
  // Comes before the checks, so even a refused call has settled the running transition.
  finishTransitions();
  if (name == overlay_) return false;
  // A scene has a single container, so showing it over itself would pull it out of the scene
  // layer.
  if (name == current_) {
    std::cerr << "scene: refused to show \"" << name << "\" as an overlay over itself\n";
    return false;
  }
  if (!overlay_.empty()) hideOverlay(Effect::None, 0);
  Entry& e = ensure(name, stage_.overlayLayer(), opt.params, current_);
  rest(*e.container, stage_);
  e.container->setVisible(true);
  // Set on each showing, since the same kept scene may be modal one time and not the next.
  setBlocker(*e.container, opt.isModal);
  overlay_ = name;
  e.scene->show(event(e, ScenePhase::Will, opt.params, current_));
  Group* c = e.container;
  Scene* s = e.scene.get();
  const nlohmann::json params = opt.params;
  const std::string parent = current_;
  runTransition(nullptr, c, opt.effect, opt.timeMs, [this, c, s, params, parent] {
    rest(*c, stage_);
    SceneEvent ev;
    ev.phase = ScenePhase::Did;
    ev.params = params;
    ev.view = s->view();
    ev.manager = this;
    ev.parent = parent;
    s->show(ev);
  });
  return true;
}

bool SceneManager::hideOverlay(Effect effect, double timeMs) {
  if (overlay_.empty()) return false;
  finishTransitions();
  // Tested again because a Did handler run by finishTransitions() may have hidden the overlay
  // already.
  if (overlay_.empty()) return false;
  Entry& e = entries_.at(overlay_);
  // Cleared before hide(), so a handler that calls hideOverlay() again gets false instead of
  // hiding the same overlay twice.
  overlay_.clear();
  e.scene->hide(event(e, ScenePhase::Will, nlohmann::json::object(), current_));
  Group* c = e.container;
  Scene* s = e.scene.get();
  const std::string parent = current_;
  setBlocker(*c, false);
  runTransition(c, nullptr, effect, timeMs, [this, c, s, parent] {
    c->setVisible(false);
    rest(*c, stage_);
    SceneEvent ev;
    ev.phase = ScenePhase::Did;
    ev.view = s->view();
    ev.manager = this;
    ev.parent = parent;
    s->hide(ev);
  });
  return true;
}

bool SceneManager::removeScene(const std::string& name) {
  // Pending completions hold plain pointers to scenes and containers, so they have to run before
  // one of these is freed.
  finishTransitions();
  if (name == current_) return false;
  if (name == overlay_) hideOverlay(Effect::None, 0);
  auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  SceneEvent ev = event(it->second, ScenePhase::Did, nlohmann::json::object());
  // destroy() still sees the full view. Only then is the view emptied, the container taken off its
  // layer and the scene freed by erase(). The factory stays registered, so the next use builds a
  // fresh scene.
  it->second.scene->destroy(ev);
  it->second.scene->view()->removeAll();
  it->second.container->removeSelf();
  entries_.erase(it);
  return true;
}

}  // namespace engine
