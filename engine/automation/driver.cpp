/*
 * Turns script lines into engine calls. run reads a line and passes it to execute, which picks a
 * branch by the first word, queues input or calls a scene or app hook, and mostly steps frames so
 * that the effect has taken place before the next line. Bad input is thrown as CommandError and
 * ends the run in run, with the line number. press and dump walk the display tree with the same
 * collect, so an object listed by a dump can be looked up by press.
 */
#include "engine/automation/driver.h"

#include <cstdlib>

#include <charconv>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

#include "engine/backend/engine.h"
#include "engine/backend/screenshot.h"

namespace engine {
namespace {

// Splits at any whitespace, so repeated spaces and the "\r" of a Windows line ending vanish: "tap
// 10  20\r" gives three words.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Everything after the command word, trimmed.
std::string rest(const std::string& line, const std::string& cmd) {
  // Only spaces can come before the command word, so the first match is the command itself even if
  // the text repeats it. Inner spaces are kept: "type a  b " gives "a  b".
  std::string r = line.substr(line.find(cmd) + cmd.size());
  const auto b = r.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const auto e = r.find_last_not_of(" \t\r");
  return r.substr(b, e - b + 1);
}

double number(const std::string& what, const std::string& v) {
  double d = 0;
#ifdef __EMSCRIPTEN__
  // The browser build's C++ library has no from_chars for doubles; strtod
  // takes what from_chars takes, and also a sign or spaces in front.
  char* end = nullptr;
  const bool plain = !v.empty() && v[0] != '+' && v[0] != ' ' && v[0] != '\t';
  if (plain) d = std::strtod(v.c_str(), &end);
  if (!plain || end != v.c_str() + v.size() || !std::isfinite(d))
    throw CommandError(what + " is not a number: \"" + v + "\"");
#else
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  // The whole word must be used up, so "12px" fails at the "p". "inf" and "nan" do parse, and the
  // isfinite test turns them away.
  if (ec != std::errc() || p != v.data() + v.size() || !std::isfinite(d))
    throw CommandError(what + " is not a number: \"" + v + "\"");
#endif
  return d;
}

// n counts the command word too, so "tap X Y" needs 3.
void arity(const std::vector<std::string>& w, std::size_t n, const char* usage) {
  if (w.size() != n) throw CommandError(std::string("usage: ") + usage);
}

double round2(double v) { return std::round(v * 100.0) / 100.0; }

// Touchable visible objects, front first.
void collect(const DisplayObject& o, std::vector<const DisplayObject*>& out) {
  // Returning here drops the whole subtree: the children of a hidden or fully transparent group
  // are not touchable either.
  if (!o.isVisible() || o.alpha() <= 0) return;
  if (o.isGroup()) {
    const auto& kids = static_cast<const Group&>(o).children();
    // Children are kept back to front, so walking them in reverse puts the front ones first. A
    // group's own entry follows its children's, as it lies behind them.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) collect(**it, out);
  }
  if (o.hasTouchListeners()) out.push_back(&o);
}

}  // namespace

Driver::Driver(Engine& engine, std::ostream& out, std::ostream& err) : engine_(engine), out_(out), err_(err) {}

void Driver::frames(int n) { engine_.runFrames(n); }

// Queued input is applied at the start of the next frame, so the frame between the two phases lets
// the app see the finger held down. A tap thus takes two frames.
void Driver::tapAt(double x, double y) {
  engine_.queueTouch(TouchPhase::Began, 0, x, y);
  frames(1);
  engine_.queueTouch(TouchPhase::Ended, 0, x, y);
  frames(1);
}

nlohmann::json Driver::dump() {
  nlohmann::json d;
  SceneManager& sm = engine_.scenes();
  d["time"] = engine_.loop().nowMs();
  d["frame"] = engine_.loop().frameCount();
  d["scene"] = sm.currentSceneName();
  d["overlays"] = nlohmann::json::array();
  if (!sm.overlayName().empty()) d["overlays"].push_back(sm.overlayName());
  const AutomationHooks& hooks = engine_.automation();
  // Null when the app has no alert hook.
  d["alert"] = hooks.openAlert ? hooks.openAlert() : nlohmann::json();
  nlohmann::json state = nlohmann::json::object();
  if (Scene* s = sm.currentScene()) s->dumpState(state);
  d["state"] = state;
  if (!sm.overlayName().empty()) {
    nlohmann::json os = nlohmann::json::object();
    if (Scene* s = sm.scene(sm.overlayName())) s->dumpState(os);
    d["overlayState"] = os;
  }
  std::vector<const DisplayObject*> objs;
  collect(engine_.stage().root(), objs);
  nlohmann::json list = nlohmann::json::array();
  for (const DisplayObject* o : objs) {
    const Rect b = o->contentBounds();
    list.push_back({{"id", o->describe()},
                    {"x", round2(b.x)},
                    {"y", round2(b.y)},
                    {"width", round2(b.width)},
                    {"height", round2(b.height)}});
  }
  d["objects"] = list;
  // Some sources empty themselves when read: "calls" and "sounds" report only what happened since
  // the last dump, so calling dump changes what the next one shows. A source named like a field
  // above replaces it.
  for (const auto& [field, fn] : hooks.dumpSources()) d[field] = fn();
  return d;
}

void Driver::execute(const std::string& line) {
  const auto w = words(line);
  if (w.empty() || w[0][0] == '#') return;
  const std::string& cmd = w[0];
  if (cmd == "wait") {
    arity(w, 2, "wait MS");
    const double ms = number("MS", w[1]);
    if (ms < 0) throw CommandError("wait: MS must not be negative");
    // Rounds up to whole frames: at 60 a second, 100 ms is 6 frames and 10 ms is 0.6, so 1. Taking
    // off 1e-9 keeps a rounding error just above 6 from adding a seventh frame.
    frames(static_cast<int>(std::ceil(ms * Loop::kFramesPerSecond / 1000.0 - 1e-9)));
  } else if (cmd == "frames") {
    arity(w, 2, "frames N");
    const double n = number("N", w[1]);
    if (n < 0 || n != std::floor(n)) throw CommandError("frames: N must be a whole number >= 0");
    frames(static_cast<int>(n));
  } else if (cmd == "touch") {
    arity(w, 4, "touch began|moved|ended|cancelled X Y");
    TouchPhase ph;
    if (w[1] == "began")
      ph = TouchPhase::Began;
    else if (w[1] == "moved")
      ph = TouchPhase::Moved;
    else if (w[1] == "ended")
      ph = TouchPhase::Ended;
    else if (w[1] == "cancelled")
      ph = TouchPhase::Cancelled;
    else
      throw CommandError("touch: unknown phase \"" + w[1] + "\"");
    engine_.queueTouch(ph, 0, number("X", w[2]), number("Y", w[3]));
    frames(1);
  } else if (cmd == "tap") {
    arity(w, 3, "tap X Y");
    tapAt(number("X", w[1]), number("Y", w[2]));
  } else if (cmd == "press") {
    arity(w, 2, "press ID");
    std::vector<const DisplayObject*> objs;
    collect(engine_.stage().root(), objs);
    for (const DisplayObject* o : objs) {
      if (o->describe() == w[1]) {
        const Rect b = o->contentBounds();
        // Goes in as an ordinary touch at that point, not straight to the object. The search must
        // stop here, since the tap may change the scene and leave the pointers in objs dangling.
        tapAt(b.x + b.width / 2, b.y + b.height / 2);
        return;
      }
    }
    throw CommandError("press: no visible touchable object \"" + w[1] + "\"");
  } else if (cmd == "key") {
    arity(w, 2, "key back");
    if (w[1] != "back") throw CommandError("key: unknown key \"" + w[1] + "\"");
    engine_.queueKey("back", true);
    frames(1);
    engine_.queueKey("back", false);
    frames(1);
  } else if (cmd == "alert") {
    // Takes the rest of the line rather than one word, since a label may contain spaces.
    const std::string label = rest(line, "alert");
    if (label.empty()) throw CommandError("usage: alert LABEL");
    const auto& hooks = engine_.automation();
    if (!hooks.pressAlertButton || !hooks.pressAlertButton(label))
      throw CommandError("alert: no open alert with a button \"" + label + "\"");
    frames(1);
  } else if (cmd == "type") {
    // Empty text is allowed here, unlike an empty alert label.
    const std::string text = rest(line, "type");
    const auto& hooks = engine_.automation();
    if (!hooks.typeText || !hooks.typeText(text)) throw CommandError("type: no text field has focus");
    frames(1);
  } else if (cmd == "goto") {
    arity(w, 2, "goto SCENE");
    try {
      // A false result only gives a note on err_, and the script goes on; an unknown scene stops
      // it.
      if (!engine_.scenes().gotoScene(w[1])) err_ << "goto: \"" << w[1] << "\" is already shown\n";
    } catch (const UnknownScene& e) {
      throw CommandError(std::string("goto: ") + e.what());
    }
    frames(1);
  } else if (cmd == "push") {
    const std::string text = rest(line, "push");
    if (text.empty()) throw CommandError("usage: push JSON");
    nlohmann::json event;
    try {
      event = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
      throw CommandError(std::string("push: not JSON: ") + e.what());
    }
    const auto& hooks = engine_.automation();
    if (!hooks.deliverPush) throw CommandError("push: this app has no push service");
    try {
      hooks.deliverPush(event);
    } catch (const std::invalid_argument& e) {
      throw CommandError(std::string("push: ") + e.what());
    }
    // The layer hands it to the app between frames, as the service would.
    frames(1);
  } else if (cmd == "dump") {
    arity(w, 1, "dump");
    // The inner dump builds the state and the outer one writes it as compact JSON on one line. The
    // flush lets a program reading through a pipe see it at once.
    out_ << dump().dump() << "\n";
    out_.flush();
  } else if (cmd == "screenshot") {
    if (w.size() == 3 && w[2] != "reference") throw CommandError("usage: screenshot FILE.png [reference]");
    if (w.size() != 3) arity(w, 2, "screenshot FILE.png [reference]");
    const std::string& f = w[1];
    // Five characters is the least, so ".png" with no name before it is refused.
    if (f.size() < 5 || f.substr(f.size() - 4) != ".png") throw CommandError("screenshot: file must end in .png");
    // "reference": the software renderer's picture even in a window, to
    // hold the real renderer's against.
    const bool reference = w.size() == 3;
    try {
      // "reference" skips the back end's renderer altogether. Otherwise a false from captureFrame,
      // as when headless, falls through to the software picture.
      if (reference || !engine_.backend().captureFrame(engine_.stage(), f)) saveScreenshot(engine_.stage(), f);
    } catch (const std::runtime_error& e) {
      throw CommandError(e.what());
    }
  } else if (const auto* own = engine_.automation().command(cmd)) {
    // Reached only when no built-in command matched, so an app command cannot replace one. It gets
    // the arguments without the command word, and no frame is run for it here.
    try {
      (*own)(std::vector<std::string>(w.begin() + 1, w.end()));
    } catch (const std::invalid_argument& e) {
      throw CommandError(cmd + ": " + e.what());
    }
  } else {
    throw CommandError("unknown command \"" + cmd + "\"");
  }
}

int Driver::run(std::istream& script, const std::string& sourceName) {
  std::string line;
  int n = 0;
  while (std::getline(script, line)) {
    ++n;
    try {
      // Catches every std::exception, not just CommandError, so an error thrown by app code during
      // a frame also stops the script with its line number. Skipped lines count in n too.
      execute(line);
    } catch (const std::exception& e) {
      err_ << sourceName << ":" << n << ": " << e.what() << "\n";
      return 1;
    }
    // A quit asked for by the app ends the script early and still counts as success.
    if (engine_.loop().quitRequested()) break;
  }
  return 0;
}

}  // namespace engine
