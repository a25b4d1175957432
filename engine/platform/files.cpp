/*
 * Picks the documents and resource folders, turns relative names into paths under them, and reads
 * and replaces files. Paths creates the documents folder up front and throws if it cannot, so
 * later saves have somewhere to go. JsonStore resolves each name through Paths, then saves with
 * the atomic writer or loads with readFile. Reads and writes report failure through their return
 * value, while a bad name throws.
 */
#include "engine/platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/core/durable_storage.h"

namespace engine::platform {

fs::path defaultDocumentsDir() {
  // A relative XDG_DATA_HOME is ignored, as the XDG rules require, and the choice falls to HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return fs::path(xdg) / "pool";
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return fs::path(home) / ".local" / "share" / "pool";
  return fs::current_path() / ".pool-data";
}

fs::path executableDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path();
  return exe.parent_path();
}

fs::path locateResourceDir(const fs::path& exeDir, const fs::path& fallback) {
  // Order matters: for an executable in /usr/bin, /usr/share/pool/assets wins over
  // /usr/bin/assets.
  const fs::path candidates[] = {exeDir / ".." / "share" / "pool" / "assets", exeDir / "assets"};
  std::error_code ec;
  for (const fs::path& c : candidates)
    if (fs::is_directory(c, ec)) return fs::weakly_canonical(c, ec);
  return fallback;
}

namespace {

fs::path inside(const fs::path& base, std::string_view name) {
  const fs::path rel(name);
  if (name.empty() || rel.is_absolute())
    throw std::invalid_argument("file name must be relative: \"" + std::string(name) + "\"");
  // Parts are compared whole, so "a/../b" is refused although it stays inside, while "..a" passes.
  for (const fs::path& part : rel)
    if (part == "..") throw std::invalid_argument("file name leaves its folder: \"" + std::string(name) + "\"");
  return base / rel;
}

bool writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    // One write may take only part of the data, so the loop drops what was taken and continues.
    const ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    s.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Paths::Paths(fs::path documentsDir, fs::path resourceDir)
    : documents_(std::move(documentsDir)), resources_(std::move(resourceDir)) {
  std::error_code ec;
  fs::create_directories(documents_, ec);
  if (!fs::is_directory(documents_, ec))
    throw std::runtime_error("cannot create documents directory " + documents_.string());
}

fs::path Paths::inDocuments(std::string_view name) const { return inside(documents_, name); }
fs::path Paths::inResources(std::string_view name) const { return inside(resources_, name); }

std::optional<std::string> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  // An empty file sets failbit on ss, not on in, so it still yields an empty string rather than
  // nullopt.
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool writeFileAtomic(const fs::path& p, std::string_view content) {
  static std::atomic<unsigned> counter{0};
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  // The temporary sits beside the target because rename works only within one file system. Process
  // id and counter keep writers apart: the first write of save.json in process 42 uses
  // .save.json.tmp.42.0.
  const fs::path tmp =
      dir / ("." + p.filename().string() + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++));
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Synced before the rename, so a crash cannot leave the final name pointing at content that
  // never reached the disk.
  const bool wrote = writeAll(fd, content) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!wrote || !closed || ::rename(tmp.c_str(), p.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself must reach the disk too.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  engine::documentsChanged();
  return true;
}

bool fileExists(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool removeFile(const fs::path& p) {
  std::error_code ec;
  return fs::remove(p, ec);
}

bool makeDirs(const fs::path& p) {
  std::error_code ec;
  // This returns false for a folder that already exists, so is_directory decides the result.
  fs::create_directories(p, ec);
  return fs::is_directory(p, ec);
}

std::vector<std::string> listDir(const fs::path& p) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  // Directory iteration has no specified order; sorting makes the list repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

bool JsonStore::save(const nlohmann::json& table, std::string_view name) const {
  return writeFileAtomic(paths_.inDocuments(name), table.dump());
}

LoadResult JsonStore::load(std::string_view name) const {
  LoadResult r;
  const fs::path p = paths_.inDocuments(name);
  const auto text = readFile(p);
  // An unreadable file returns here, before parsing, so it is never reported as Malformed.
  if (!text) return r;
  try {
    r.value = nlohmann::json::parse(*text);
    r.status = LoadResult::Status::Ok;
  } catch (const nlohmann::json::parse_error& e) {
    r.status = LoadResult::Status::Malformed;
    r.value = nullptr;
    r.error = p.string() + ": " + e.what();
  }
  return r;
}

}  // namespace engine::platform
