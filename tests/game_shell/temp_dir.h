/*
 * Wraps the shared temporary directory so that its name shows which test made it, and adds small
 * text file helpers.
 */
#pragma once
// A fresh directory per test, removed afterwards.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../support/temp_dir.h"

// Named after the running test (game_shell_<test>-XXXXXX).
class TempDir {
 public:
  const std::filesystem::path& path() const { return dir_.path; }

 private:
  static std::string prefix() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("game_shell_") + (info ? info->name() : "test");
    // Parameterised test names contain a slash, which would otherwise act as a path separator.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    return name;
  }
  test_support::TempDir dir_{prefix()};
};

// Binary mode keeps line endings exactly as given; an existing file is replaced.
inline void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

inline std::string readFile(const std::filesystem::path& p) { return test_support::readText(p); }
