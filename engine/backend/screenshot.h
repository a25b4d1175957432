#pragma once
// Renders the stage as it is now with SDL's software renderer into a
// surface of the stage's pixel size and writes it as a PNG. Needs no window
// or display, so it works headless and in CI.
#include <string>

namespace engine {
class Stage;
// Throws std::runtime_error naming the file on failure.
void saveScreenshot(Stage& stage, const std::string& pngPath);
}  // namespace engine
