#pragma once
// The automation driver: runs a script of commands, one a line, against an
// engine (normally headless), for testers, the test suite and soak runs.
//
//   wait MS                 run frames for MS ms of virtual time
//   frames N                run N frames
//   touch began|moved|ended|cancelled X Y   one touch phase (content units), then one frame
//   tap X Y                 began, a frame, ended, a frame
//   press ID                tap the centre of the topmost visible touchable object with that id
//                           (or image / sequence name, or text)
//   key back                back key down, a frame, up, a frame
//   alert LABEL             press the open alert's button with that label
//   type TEXT               type into the focused text field and submit
//   goto SCENE              go to a scene (no effect)
//   push JSON               one push service event on one line, e.g.
//                           {"alert":"Hi","custom":{"type":"message","content":"..."}}
//                           or {"type":"remoteRegistration","token":"..."}; then one frame
//   dump                    print one JSON line of state
//   screenshot FILE.png [reference]   render the current frame into a PNG, with the
//                           window's renderer when there is one; "reference": always
//                           with the software renderer
// and the commands the app adds (AutomationHooks::addCommand), such as the
// table scenes' `place` and `strike`.
// Blank lines and lines starting with '#' are skipped. A bad command or
// argument stops the run with "SOURCE:LINE: message" and a non-zero exit.
#include <iosfwd>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

class Engine;

struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Driver {
 public:
  Driver(Engine& engine, std::ostream& out, std::ostream& err);

  // Returns 0 when every command ran, 1 after the first failing one (its
  // message names the source and line).
  int run(std::istream& script, const std::string& sourceName);
  // Runs one command; throws CommandError.
  void execute(const std::string& line);
  // The state `dump` prints: time, frame, scene, overlays, alert, the
  // scenes' state, every visible touchable object with its bounds in content
  // units, and the fields of the registered dump sources.
  nlohmann::json dump();

 private:
  void tapAt(double x, double y);
  void frames(int n);

  Engine& engine_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace engine
