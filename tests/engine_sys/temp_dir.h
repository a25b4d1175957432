#pragma once
#include <filesystem>

#include "../support/temp_dir.h"

// A fresh folder under the system temp dir (engine-sys-XXXXXX), removed with its content.
class TempDir {
 public:
  const std::filesystem::path& path() const { return dir_.path; }

 private:
  test_support::TempDir dir_{"engine-sys"};
};
