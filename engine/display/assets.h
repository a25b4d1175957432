#pragma once
// Loads and caches resources from the resource directory: images (with
// their "@2x" twins on dense screens), frame tables and fonts. A missing
// file throws AssetError naming it; a malformed JSON file names its path
// and the position of the fault.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _TTF_Font TTF_Font;

namespace engine {

class Bitmap;
class ImageSheet;

struct AssetError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Assets {
 public:
  // An empty dir means defaultResourceDir().
  explicit Assets(std::filesystem::path resourceDir = {});
  ~Assets();
  Assets(const Assets&) = delete;
  Assets& operator=(const Assets&) = delete;

  // ../share/pool/assets beside the binary (an installed tree) when present,
  // else the source tree's assets/ (POOL_ASSET_DIR, for build-tree runs), else
  // assets/ next to the binary or one folder up.
  static std::filesystem::path defaultResourceDir();
  const std::filesystem::path& resourceDir() const { return dir_; }
  void setResourceDir(std::filesystem::path dir);
  std::filesystem::path resolve(const std::string& relative) const { return dir_ / relative; }

  // Loads "@2x" twins from now on (screen has >= 2 pixels per content unit).
  void setHighResolution(bool on);
  bool highResolution() const { return hiRes_; }
  // Images loaded from now on are not decoded until their pixels are wanted
  // (see Bitmap): for runs that never draw to a screen. Either way an image
  // can decode its pixels again, so a renderer that made its texture frees
  // them. Sizes, masks and screenshots stay the same.
  void setPixelsOnDemand(bool on) { pixelsOnDemand_ = on; }
  bool pixelsOnDemand() const { return pixelsOnDemand_; }
  // Pixels per content unit that texts are rendered at (>= 1).
  void setTextScale(double s) { textScale_ = s < 1 ? 1 : s; }
  double textScale() const { return textScale_; }

  // Image by its name relative to the resource dir ("IMG/table1.png"),
  // cached. The content size is the base image's pixel size.
  std::shared_ptr<Bitmap> image(const std::string& name);
  // The same decode without the cache, safe on any thread: `name` under
  // `dir`, its "@2x" twin when hiRes and there is one.
  static std::shared_ptr<Bitmap> decodeImage(const std::filesystem::path& dir, const std::string& name, bool hiRes,
                                             bool pixelsOnDemand);
  // A mask from an image's luminance: white where the image is white,
  // transparent where it is black (as a bitmap of white with that alpha).
  std::shared_ptr<Bitmap> mask(const std::string& name);
  // Frame table module by file name ("buttonSheet.json"), with its image.
  std::shared_ptr<ImageSheet> sheet(const std::string& frameTable);
  // Parses a JSON file of the resource dir (or an absolute path).
  nlohmann::json loadJson(const std::string& name) const;

  // Fonts by family name. Unknown families are looked up with fontconfig;
  // "" means the default family (DejaVu Sans).
  void registerFont(const std::string& family, const std::string& path);
  std::string fontPath(const std::string& family);
  // Cached; sizes are in pixels. Throws AssetError when no file is found.
  TTF_Font* font(const std::string& family, int pixelSize);

  static constexpr const char* kDefaultFamily = "DejaVu Sans";

  // Faces tried, in order, for a character the text's own font lacks
  // (Chinese, Japanese, Korean, emoji); the families found installed.
  const std::vector<std::string>& fallbackFamilies();
  // The first fallback face at this pixel size that draws `codepoint` (for
  // an emoji the colour face first), or null when none does.
  TTF_Font* fallbackFor(std::uint32_t codepoint, int pixelSize);

 private:
  std::filesystem::path dir_;
  bool hiRes_ = false;
  bool pixelsOnDemand_ = false;
  double textScale_ = 1;
  std::map<std::string, std::shared_ptr<Bitmap>> images_, masks_;
  std::map<std::string, std::shared_ptr<ImageSheet>> sheets_;
  std::map<std::string, std::string> fontFiles_;
  std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
  std::vector<std::string> fallbacks_;
  bool fallbacksKnown_ = false;
};

// Pictographs of the emoji blocks, drawn from the colour face when there is one.
bool isEmoji(std::uint32_t codepoint);

// Parses JSON text; errors name `path` and the byte position.
nlohmann::json parseJsonFile(const std::filesystem::path& path);

}  // namespace engine
