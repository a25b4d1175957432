/*
 * Each TempDir owns a directory on disk from construction to destruction, and its helpers put text
 * files or single-colour PNGs there under names relative to its path.
 */
#pragma once
// Writes small resource files for tests into a fresh temporary directory.
#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // The process id keeps parallel test runs apart, and the counter keeps several directories
    // within one process apart.
    path = std::filesystem::temp_directory_path() /
           ("engine_core_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
    std::filesystem::remove_all(path);
    // Made up front because neither helper creates directories, so a name such as IMG/blue.png
    // needs it.
    std::filesystem::create_directories(path / "IMG");
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  static int& counter() {
    static int n = 0;
    return n;
  }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
  // A solid RGBA image of w x h pixels.
  void png(const std::string& name, int w, int h, Uint8 r, Uint8 g, Uint8 b, Uint8 a = 255) const {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, a));
    ASSERT_EQ(IMG_SavePNG(s, (path / name).string().c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
  }
};
