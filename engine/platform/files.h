#pragma once
// The player's documents directory, the resource directory and small file
// helpers. Names handed to inDocuments/inResources stay inside their folder.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::platform {

namespace fs = std::filesystem;

// $XDG_DATA_HOME/pool, else ~/.local/share/pool.
fs::path defaultDocumentsDir();
// Directory of the running binary (/proc/self/exe).
fs::path executableDir();
// First of <exeDir>/../share/pool/assets (an installed tree), <exeDir>/assets
// that exists, else fallback.
fs::path locateResourceDir(const fs::path& exeDir, const fs::path& fallback);

class Paths {
 public:
  // Creates the documents directory if needed; throws std::runtime_error
  // naming it when that fails.
  Paths(fs::path documentsDir, fs::path resourceDir);

  const fs::path& documents() const { return documents_; }
  const fs::path& resources() const { return resources_; }

  // A relative name inside the folder. Absolute names and ".." are refused
  // with std::invalid_argument naming the culprit.
  fs::path inDocuments(std::string_view name) const;
  fs::path inResources(std::string_view name) const;

 private:
  fs::path documents_;
  fs::path resources_;
};

std::optional<std::string> readFile(const fs::path& p);
// Writes through a temporary file in the same folder, fsync, rename: a reader
// sees the old content or the new, never a torn file.
bool writeFileAtomic(const fs::path& p, std::string_view content);
bool fileExists(const fs::path& p);
bool removeFile(const fs::path& p);
bool makeDirs(const fs::path& p);
// Names (not paths) in the folder, sorted; empty when it does not exist.
std::vector<std::string> listDir(const fs::path& p);

// A table saved as JSON in the documents directory.
struct LoadResult {
  enum class Status { Ok, Missing, Malformed };
  Status status = Status::Missing;
  nlohmann::json value;  // null unless Ok
  std::string error;     // path and position for Malformed
  bool ok() const { return status == Status::Ok; }
};

class JsonStore {
 public:
  explicit JsonStore(const Paths& paths) : paths_(paths) {}
  // Whole-file atomic save; false when it could not be written.
  bool save(const nlohmann::json& table, std::string_view name) const;
  LoadResult load(std::string_view name) const;

 private:
  const Paths& paths_;
};

}  // namespace engine::platform
