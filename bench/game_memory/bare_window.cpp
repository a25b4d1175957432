// Resident memory of an SDL window on the same renderer as the game's, with
// nothing of ours in it: what the driver (Mesa under Xvfb), X and SDL cost
// by themselves. Draws one screen-sized texture a few times, as a first
// frame of the game would, and prints VmRSS in MB.
#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
double rssMb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) / 1024.0;
  return -1;
}

// Resident MB of the GL driver's libraries (Mesa, LLVM) and of memory that
// is no file's, as the game's benchmark splits them.
void split(double& driverLibs, double& anonymous) {
  std::ifstream in("/proc/self/smaps");
  driverLibs = anonymous = 0;
  double* into = &anonymous;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17 &&
        line.find(':') > 17) {
      std::istringstream f(line);
      std::string range, perms, offset, dev, inode, path;
      f >> range >> perms >> offset >> dev >> inode;
      std::getline(f >> std::ws, path);
      const std::string base = path.substr(path.find_last_of('/') + 1);
      bool driver = false;
      for (const char* k : {"libLLVM", "_dri.so", "libgallium", "libGLX_mesa", "libglapi", "libEGL_mesa", "libz3"})
        driver = driver || base.find(k) != std::string::npos;
      static double other = 0;
      into = path.empty() || path[0] == '[' || path.rfind("/SYSV", 0) == 0 ? &anonymous : driver ? &driverLibs : &other;
    } else if (line.rfind("Rss:", 0) == 0) {
      *into += std::atol(line.c_str() + 4) / 1024.0;
    }
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts(
        "usage: game_memory_bare_window\nA bare SDL window with one screen-sized texture, for the driver's own "
        "memory.");
    return 0;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "no video: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* w = SDL_CreateWindow("bare", 0, 0, 1136, 640, 0);
  SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
  if (!r) {
    std::fprintf(stderr, "no renderer: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(r, &info);
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1136, 640);
  std::vector<Uint8> px(1136 * 640 * 4, 200);
  SDL_UpdateTexture(t, nullptr, px.data(), 1136 * 4);
  for (int i = 0; i < 30; ++i) {
    SDL_RenderClear(r);
    SDL_RenderCopy(r, t, nullptr, nullptr);
    SDL_RenderPresent(r);
  }
  double driverLibs = 0, anonymous = 0;
  split(driverLibs, anonymous);
  std::printf(
      "bare %s window 1136x640 with one screen-sized texture (%.1f MB): resident %.1f MB, of it driver libs "
      "(Mesa, LLVM) %.1f MB, no file's %.1f MB\n",
      info.name, 1136 * 640 * 4 / 1048576.0, rssMb(), driverLibs, anonymous);
  SDL_DestroyTexture(t);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}
