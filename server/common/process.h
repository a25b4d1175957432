// Start-up steps a server binary takes on its own process.
#pragma once

#include <signal.h>

#include <string>

namespace server {

// Many keep-alive clients need more descriptors than the usual soft limit:
// raises it to the hard limit where the system allows.
void raiseFileLimit();

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread it
// starts afterwards, and ignores SIGPIPE. Returns the set for sigwait: the
// stop is taken there, never by a loop thread.
sigset_t blockStopSignals();

// <folder of the running binary>/../share/pool-server/<sub> when that folder
// exists (an installed server), else `builtIn` (the source tree's, baked in
// for build-tree runs).
std::string installedOr(const std::string& sub, const std::string& builtIn);

}  // namespace server
