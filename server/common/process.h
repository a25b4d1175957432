// Start-up steps a server binary takes on its own process.
#pragma once

#include <signal.h>

namespace server {

// Many keep-alive clients need more descriptors than the usual soft limit:
// raises it to the hard limit where the system allows.
void raiseFileLimit();

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it
// starts afterwards, and ignores SIGPIPE. Returns the set for sigwait: the
// stop is taken there, never by a loop thread.
sigset_t blockStopSignals();

}  // namespace server
