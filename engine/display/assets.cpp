/*
 * Turns resource names into cached bitmaps, masks, frame tables and font faces. image() is the
 * base of the picture side: mask() and sheet() both call it, so they share its cached bitmap. On
 * the font side font() asks fontPath() for a file, which tries known files before fontconfig, and
 * fallbackFor() walks a chain of families through font(). The picture caches are keyed by name
 * alone and have to be emptied whenever the folder or the resolution changes. Failures are thrown
 * and not cached, so a later call tries again.
 */
#include "engine/display/assets.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "engine/display/bitmap.h"
#include "engine/display/image_sheet.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// Empty when the link cannot be read; the paths built from it are then relative to the working
// directory.
fs::path executableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path{} : exe.parent_path();
}

std::string twinName(const std::string& name) {
  const auto dot = name.find_last_of('.');
  const auto slash = name.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + "@2x";
  return name.substr(0, dot) + "@2x" + name.substr(dot);
}

// Line and column of a byte offset, for error messages.
std::string position(const std::string& text, std::size_t byte) {
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// Width and height from a PNG's header (signature, then the IHDR chunk);
// nothing when the file is not a PNG whose header says so.
std::optional<std::pair<int, int>> pngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[24] = {};
  // A file shorter than the 24 bytes needed ends here, and the caller falls back to a full decode.
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return std::nullopt;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (std::memcmp(h, kSignature, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0) return std::nullopt;
  // Most significant byte first: 0, 0, 4, 0 gives 1024. Widening to 32 unsigned bits before the
  // shift keeps a high top byte from overflowing int.
  auto be32 = [&h](int at) {
    return (std::uint32_t{h[at]} << 24) | (std::uint32_t{h[at + 1]} << 16) | (std::uint32_t{h[at + 2]} << 8) |
           h[at + 3];
  };
  const std::uint32_t w = be32(16), ht = be32(20);
  if (w == 0 || ht == 0 || w > 0x7fffffff || ht > 0x7fffffff) return std::nullopt;
  return std::make_pair(static_cast<int>(w), static_cast<int>(ht));
}

}  // namespace

nlohmann::json parseJsonFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw AssetError("cannot open " + path.string());
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    throw AssetError(path.string() + ": malformed JSON at " + position(text, e.byte > 0 ? e.byte - 1 : 0) + " (byte " +
                     std::to_string(e.byte) + ")");
  }
}

Assets::Assets(fs::path resourceDir) : dir_(resourceDir.empty() ? defaultResourceDir() : std::move(resourceDir)) {
  if (!TTF_WasInit() && TTF_Init() != 0) throw AssetError(std::string("cannot start SDL_ttf: ") + TTF_GetError());
  // The default family resolves without fontconfig when the package is there.
  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (fs::exists(dejavu)) fontFiles_[kDefaultFamily] = dejavu;
}

// The cache owns the faces, so pointers returned by font() or fallbackFor() are invalid from here
// on. Must run while SDL_ttf is still initialised.
Assets::~Assets() {
  for (auto& [k, f] : fonts_) TTF_CloseFont(f);
}

fs::path Assets::defaultResourceDir() {
  const fs::path exe = executableDir();
  // An installed binary uses its own tree even where the source tree it was
  // built from is still there.
  const fs::path installed = exe / ".." / "share" / "pool" / "assets";
  std::error_code ec;
  if (fs::is_directory(installed, ec)) return fs::weakly_canonical(installed, ec);
#ifdef POOL_ASSET_DIR
  if (fs::is_directory(POOL_ASSET_DIR, ec)) return POOL_ASSET_DIR;
#endif
  for (const fs::path& p : {exe / "assets", exe / ".." / "assets"})
    if (fs::is_directory(p, ec)) return p;
  // Returned without checking that it exists; the error then comes from the first load and names
  // this path.
  return exe / "assets";
}

// Bitmaps and sheets already handed out stay valid through their shared pointers, but the next
// request loads from the new folder. Font files found earlier keep their old paths.
void Assets::setResourceDir(fs::path dir) {
  dir_ = std::move(dir);
  images_.clear();
  masks_.clear();
  sheets_.clear();
}

void Assets::setHighResolution(bool on) {
  // Setting the same value again keeps the caches.
  if (on != hiRes_) {
    hiRes_ = on;
    images_.clear();
    masks_.clear();
    sheets_.clear();
  }
}

std::shared_ptr<Bitmap> Assets::image(const std::string& name) {
  auto it = images_.find(name);
  if (it != images_.end()) return it->second;
  auto bmp = decodeImage(dir_, name, hiRes_, pixelsOnDemand_);
  images_[name] = bmp;
  return bmp;
}

std::shared_ptr<Bitmap> Assets::decodeImage(const fs::path& dir, const std::string& name, bool hiRes,
                                            bool pixelsOnDemand) {
  const fs::path base = dir / name;
  if (!fs::exists(base)) throw AssetError("missing image " + base.string());
  const fs::path twin = dir / twinName(name);
  const bool useTwin = hiRes && fs::exists(twin);
  const fs::path file = useTwin ? twin : base;
  // Content size comes from the chosen file: a twin 512 pixels wide gives 256 units, without
  // opening the base image.
  auto content = [useTwin](int px) { return useTwin ? px / 2.0 : px; };
  // Captures the path by value because the bitmap keeps this function and may call it long after
  // this method has returned.
  auto decoder = [file] { return IMG_Load(file.c_str()); };
  if (pixelsOnDemand) {
    // A PNG states its size up front: no need to decode it for that.
    if (const auto size = pngSize(file))
      return std::make_shared<Bitmap>(size->first, size->second, content(size->first), content(size->second), name,
                                      decoder);
  }
  SDL_Surface* s = IMG_Load(file.c_str());
  if (!s) throw AssetError("cannot read image " + file.string() + ": " + IMG_GetError());
  // Decoded now and still reloadable: a renderer that has made its texture
  // drops these pixels, so the driver's copy is the only one held.
  auto bmp = std::make_shared<Bitmap>(s, content(s->w), content(s->h), name, decoder);
  // Reached for files whose size pngSize() could not tell: they are decoded once to learn it, then
  // the pixels are dropped.
  if (pixelsOnDemand) bmp->releasePixels();
  return bmp;
}

std::shared_ptr<Bitmap> Assets::mask(const std::string& name) {
  auto it = masks_.find(name);
  if (it != masks_.end()) return it->second;
  auto src = image(name);
  SDL_Surface* in = src->surface();
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, in->w, in->h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!out) throw AssetError("cannot make a mask of " + name + ": " + SDL_GetError());
  SDL_LockSurface(in);
  for (int y = 0; y < in->h; ++y) {
    // Rows start at multiples of the pitch, which may exceed four bytes times the width. Bitmap
    // guarantees RGBA32, so s[0] to s[3] are red, green, blue and alpha.
    const Uint8* s = static_cast<const Uint8*>(in->pixels) + y * in->pitch;
    Uint8* d = static_cast<Uint8*>(out->pixels) + y * out->pitch;
    for (int x = 0; x < in->w; ++x, s += 4, d += 4) {
      // Luminance (Rec. 601), and a transparent pixel hides like black.
      const double lum = (0.299 * s[0] + 0.587 * s[1] + 0.114 * s[2]) * s[3] / 255.0;
      d[0] = d[1] = d[2] = 255;
      // Adding 0.5 rounds to nearest. A grey of 128 with alpha 128 gives 128 * 128 / 255 = 64.25,
      // stored as 64.
      d[3] = static_cast<Uint8>(lum + 0.5);
    }
  }
  SDL_UnlockSurface(in);
  // Invalidates `in`, so it has to follow the last read of the source pixels.
  src->releasePixels();  // the mask keeps what it needs
  // Takes the content size of the source, so a mask made from a twin still covers the same units.
  // It has no decoder, so its pixels stay in memory as long as it lives.
  auto m = std::make_shared<Bitmap>(out, src->width(), src->height(), "mask:" + name);
  masks_[name] = m;
  return m;
}

nlohmann::json Assets::loadJson(const std::string& name) const {
  const fs::path p = fs::path(name).is_absolute() ? fs::path(name) : resolve(name);
  if (!fs::exists(p)) throw AssetError("missing file " + p.string());
  return parseJsonFile(p);
}

std::shared_ptr<ImageSheet> Assets::sheet(const std::string& frameTable) {
  auto it = sheets_.find(frameTable);
  if (it != sheets_.end()) return it->second;
  const nlohmann::json table = loadJson(frameTable);
  const std::string where = resolve(frameTable).string();
  if (!table.is_object() || !table.contains("image") || !table["image"].is_string())
    throw AssetError(where + ": missing \"image\" name");
  // `where` is handed over along with the table, beside the bitmap that image() caches under its
  // own name.
  auto sh = std::make_shared<ImageSheet>(image(table["image"].get<std::string>()), table, where);
  sheets_[frameTable] = sh;
  return sh;
}

// A registered file wins over fontconfig, since fontPath() looks here first. Sizes of this family
// that font() has already opened keep their old face, so register before first use.
void Assets::registerFont(const std::string& family, const std::string& path) {
  const fs::path p = fs::path(path).is_absolute() ? fs::path(path) : resolve(path);
  if (!fs::exists(p)) throw AssetError("missing font " + p.string() + " (family \"" + family + "\")");
  fontFiles_[family] = p.string();
}

namespace {

// Asks fontconfig for `pattern` and returns the file when the matched
// family is `family`, so a typo is an error rather than a silent substitute.
std::string matchFont(const std::string& pattern, const std::string& family) {
  std::string found;
#ifdef __EMSCRIPTEN__
  // The page has no font configuration: only registered families exist.
  (void)pattern;
  (void)family;
  return found;
#else
  if (!FcInit()) return found;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (!pat) return found;
  // Both substitutions have to come before the match, as fontconfig expects a completed pattern.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  // Fontconfig answers with the nearest font even when the family is absent, hence the name
  // comparison, which ignores case. The strings belong to `match`, so the path is copied before it
  // is destroyed.
  if (match) {
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch &&
        strcasecmp(reinterpret_cast<const char*>(fam), family.c_str()) == 0)
      found = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return found;
#endif
}

}  // namespace

std::string Assets::fontPath(const std::string& familyIn) {
  const std::string family = familyIn.empty() ? kDefaultFamily : familyIn;
  auto it = fontFiles_.find(family);
  if (it != fontFiles_.end()) return it->second;
  std::string found;
  const auto colon = family.find(':');
  if (colon != std::string::npos) {
    // A fontconfig pattern such as "DejaVu Sans:bold".
    found = matchFont(family, family.substr(0, colon));
  } else {
    found = matchFont(family, family);
    // "Family Bold", "Family-Bold Italic": the family with that style.
    for (const char* style : {" Bold Italic", " Bold Oblique", " Bold", " Italic", " Oblique", "-Bold", "-Italic"}) {
      if (!found.empty()) break;
      const std::string suffix = style;
      // Combined styles come earlier in the list, or " Italic" would match "X Bold Italic" and
      // leave "X Bold" as the family. The size test rejects a name that is nothing but a style.
      if (family.size() > suffix.size() && family.compare(family.size() - suffix.size(), suffix.size(), suffix) == 0) {
        const std::string base = family.substr(0, family.size() - suffix.size());
        // "DejaVu Sans Bold" is asked for as "DejaVu Sans:style=Bold" and must come back as family
        // "DejaVu Sans".
        found = matchFont(base + ":style=" + suffix.substr(1), base);
      }
    }
  }
  if (found.empty()) throw AssetError("no font file for family \"" + family + "\"");
  // Stored under the name as requested, style included, so the next lookup skips fontconfig.
  fontFiles_[family] = found;
  return found;
}

const std::vector<std::string>& Assets::fallbackFamilies() {
  if (fallbacksKnown_) return fallbacks_;
  // Set before the search, so it runs once even when nothing is found; a family that becomes
  // available later is not noticed.
  fallbacksKnown_ = true;
  // Debian's Noto faces: one CJK face covers all three scripts' characters;
  // the colour emoji face last.
  for (const char* family : {"Noto Sans CJK SC", "Noto Color Emoji"}) {
    try {
      fontPath(family);
      fallbacks_.push_back(family);
    } catch (const AssetError&) {
      // Not installed: its characters stay boxes.
    }
  }
  return fallbacks_;
}

bool isEmoji(std::uint32_t codepoint) { return codepoint >= 0x1F000 && codepoint <= 0x1FAFF; }

TTF_Font* Assets::fallbackFor(std::uint32_t codepoint, int pixelSize) {
  // Emoji take the colour face before any other that has them.
  const std::vector<std::string>& chain = fallbackFamilies();
  // Pass 0 tries families with "Emoji" in their name, pass 1 the others. 0x1F600 goes through
  // both, while 0x4E2D starts at pass 1 and skips the colour face.
  for (int pass = isEmoji(codepoint) ? 0 : 1; pass < 2; ++pass)
    for (const std::string& family : chain) {
      if ((pass == 0) != (family.find("Emoji") != std::string::npos)) continue;
      TTF_Font* f = font(family, pixelSize);
      if (TTF_GlyphIsProvided32(f, codepoint)) return f;
    }
  return nullptr;
}

TTF_Font* Assets::font(const std::string& family, int pixelSize) {
  // Done before the key is built, so sizes 0 and -5 share the entry for size 1.
  if (pixelSize < 1) pixelSize = 1;
  const auto key = std::make_pair(family, pixelSize);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  const std::string path = fontPath(family);
  TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
  if (!f) throw AssetError("cannot open font " + path + ": " + TTF_GetError());
  fonts_[key] = f;
  return f;
}

}  // namespace engine
