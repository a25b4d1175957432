#pragma once
// Entry point shared by the game and the demo: parses the launch options,
// builds the engine (headless or windowed), lets the app set itself up and
// then runs the script (--script) or the loop until quit. Any error —
// a missing asset, an unknown scene, a bad option — is printed and gives a
// non-zero exit code. --help prints the usage (the engine's options, then
// `appHelp`: lines for the app's own options) and returns 0.
#include <functional>
#include <string>

namespace engine {

class Engine;

int runApp(int argc, const char* const* argv, const std::function<void(Engine&)>& setup,
           const std::string& title = "Pool", const std::string& appHelp = "");

}  // namespace engine
