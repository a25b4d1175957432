// Linked with every library that must run without a screen and with
// --no-as-needed, so ldd lists each shared library their link pulls in.
// The test fails if SDL is among them.
#include "game/modes/arcade/level_data.h"
#include "game/modes/bot_driver/bot_turn.h"
#include "game/table/sim/table.h"
#include "tools/selfplay/selfplay.h"

#include <cstdio>

// Run, it only answers --help like every binary of the tree.
int main(int argc, char**) {
  if (argc > 1) std::puts("usage: layering_display_free_probe\nTakes no options: it exists for ldd to list its links.");
  return 0;
}
