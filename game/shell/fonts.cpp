/*
 * Chooses the custom font name for a platform and maps family names to files under a font root.
 */
#include "game/shell/fonts.h"

namespace game {

std::string chooseCustomFont(std::string_view platformName) {
  return platformName == "Android" ? "Gorlock  Bold" : "Gorlock";
}

std::optional<std::filesystem::path> fontFileFor(std::string_view family, const std::filesystem::path& fontRoot) {
  struct Entry {
    std::string_view family;
    std::string_view file;
  };
  // Names are compared exactly, so both spellings of the custom font need their own row, although
  // they share a file.
  static constexpr Entry kFonts[] = {
      {"Gorlock", "play/Play-Bold.ttf"},
      {"Gorlock  Bold", "play/Play-Bold.ttf"},
      {SYSTEM_FONT, "dejavu/DejaVuSans.ttf"},
      {SYSTEM_FONT_BOLD, "dejavu/DejaVuSans-Bold.ttf"},
  };
  for (const auto& e : kFonts) {
    if (e.family == family) return fontRoot / e.file;
  }
  return std::nullopt;
}

}  // namespace game
