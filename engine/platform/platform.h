#pragma once
// Every platform service of this module, made together for an app: files,
// system information, the URL opener, quit and idle timer, notifications and
// the adapters of the services this build has none of. All record into one
// CallLog; the timed ones run on the loop.

#include <filesystem>
#include <string>

#include "engine/core/loop.h"
#include "engine/platform/call_log.h"
#include "engine/platform/files.h"
#include "engine/platform/services.h"
#include "engine/platform/system.h"

namespace engine::platform {

struct PlatformOptions {
  std::filesystem::path documentsDir;  // empty: defaultDocumentsDir()
  std::filesystem::path resourceDir;   // empty: locateResourceDir(executableDir(), "assets")
  bool headless = false;               // addresses are recorded, not opened
  SystemInfoOptions info;
  std::string urlOpener = "xdg-open";
};

class PlatformServices {
 public:
  PlatformServices(CallLog& log, Loop& loop, const PlatformOptions& options = {});

  CallLog& log;
  Paths paths;
  JsonStore store;
  SystemInfo info;
  UrlOpener urls;
  System system;
  Notifications notifications;
  Ads ads;
  Analytics analytics;
  RemoteDebugger debugger;
  Facebook facebook;
  Push push;
  CloudBackup backup;
  Popups popups;
  Leaderboard leaderboard;
};

}  // namespace engine::platform
