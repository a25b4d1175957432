// One virtual X server for the whole run.
#include "real_window.h"

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);  // a window, but no sound device
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new real_renderer::VirtualDisplay);
  return RUN_ALL_TESTS();
}
