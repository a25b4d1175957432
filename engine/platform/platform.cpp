/*
 * Builds the whole set of services around one call log, settling the two folders first and routing
 * quit requests to the loop.
 */
#include "engine/platform/platform.h"

namespace engine::platform {

namespace {

std::filesystem::path documentsOr(const std::filesystem::path& p) { return p.empty() ? defaultDocumentsDir() : p; }

std::filesystem::path resourcesOr(const std::filesystem::path& p) {
  return p.empty() ? locateResourceDir(executableDir(), "assets") : p;
}

}  // namespace

// Initialisation follows the member order in the header, so paths has to stay above store and
// info, which are built from it.
PlatformServices::PlatformServices(CallLog& l, Loop& loop, const PlatformOptions& o)
    : log(l),
      paths(documentsOr(o.documentsDir), resourcesOr(o.resourceDir)),
      store(paths),
      info(paths, o.info),
      urls(l, UrlOpenerOptions{o.urlOpener, !o.headless}),
      system(l),
      notifications(l, loop),
      ads(l),
      analytics(l),
      debugger(l),
      facebook(l, loop),
      push(l),
      backup(l),
      popups(l),
      leaderboard(l) {
  system.setQuitHandler([&loop] { loop.requestQuit(); });
}

}  // namespace engine::platform
