// One virtual X server for the whole run.
#include "real_window.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new real_renderer::VirtualDisplay);
  return RUN_ALL_TESTS();
}
