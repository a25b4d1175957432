#pragma once
// Font families the game names, resolved to TrueType files from Debian font
// packages: the game's own face ("Gorlock", "Gorlock  Bold" on Android) is
// Play Bold from fonts-play; the system font and its bold form are DejaVu Sans
// from fonts-dejavu-core.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace game {

// The custom font family: "Gorlock", or "Gorlock  Bold" (two blanks) when the
// platform name is "Android".
std::string chooseCustomFont(std::string_view platformName);

// Family names for the system fonts.
inline constexpr std::string_view SYSTEM_FONT = "systemFont";
inline constexpr std::string_view SYSTEM_FONT_BOLD = "systemFontBold";

// Where Debian installs TrueType fonts.
inline constexpr std::string_view DEFAULT_FONT_ROOT = "/usr/share/fonts/truetype";

// The font file for a family name, under `fontRoot`; nothing for a family the
// game does not use.
std::optional<std::filesystem::path> fontFileFor(std::string_view family,
                                                 const std::filesystem::path& fontRoot = DEFAULT_FONT_ROOT);

}  // namespace game
