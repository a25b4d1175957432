#pragma once
// Files that must outlive the process are on disk once fsync returns, except
// in the browser, whose files live in memory until the page hands them to
// its persistent storage. Writers call this after a durable write.
namespace engine {

// Natively nothing; in the page it starts the copy to the browser's storage
// (engine/backend/web/shell.html), which runs on after the call returns.
void documentsChanged();

}  // namespace engine
