#pragma once
// Development log lines. Modules take a LogFn so tests and the automation can
// capture what would go to the console.
#include <functional>
#include <string>

namespace game {

using LogFn = std::function<void(const std::string& line)>;

// Writes one line to standard output.
void consoleLog(const std::string& line);

}  // namespace game
