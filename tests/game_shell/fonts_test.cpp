/*
 * Checks the two steps from platform to font file: the platform name picks a family name, and the
 * family name picks a file below a font root. The second test reads the real file system, so it
 * fails on a machine without the fonts.
 */
#include "game/shell/fonts.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(Fonts, CustomFontNameDependsOnThePlatform) {
  EXPECT_EQ(chooseCustomFont("Android"), "Gorlock  Bold");  // two blanks
  EXPECT_EQ(chooseCustomFont("Linux"), "Gorlock");
  EXPECT_EQ(chooseCustomFont("iPhone OS"), "Gorlock");
}

TEST(Fonts, EveryFamilyTheGameUsesResolvesToAnInstalledFile) {
  struct Case {
    std::string_view family;
    const char* file;
  };
  const Case cases[] = {{"Gorlock", "Play-Bold.ttf"},
                        {"Gorlock  Bold", "Play-Bold.ttf"},
                        {SYSTEM_FONT, "DejaVuSans.ttf"},
                        {SYSTEM_FONT_BOLD, "DejaVuSans-Bold.ttf"}};
  // The ASSERT on the optional comes before it is dereferenced, since reading an empty one is
  // undefined.
  for (const auto& c : cases) {
    const auto path = fontFileFor(c.family);
    ASSERT_TRUE(path.has_value()) << c.family;
    EXPECT_EQ(path->filename(), c.file) << c.family;
    // Installed by the package list (fonts-play, fonts-dejavu-core).
    EXPECT_TRUE(std::filesystem::is_regular_file(*path)) << *path;
  }
}

TEST(Fonts, LookupUsesTheGivenRootAndKnowsNoOtherFamily) {
  // The root replaces just the front of the path; play/Play-Bold.ttf below it stays the same. No
  // file has to exist for this answer.
  EXPECT_EQ(fontFileFor("Gorlock", "/opt/fonts"), std::filesystem::path("/opt/fonts/play/Play-Bold.ttf"));
  EXPECT_FALSE(fontFileFor("Gorlock Bold").has_value());  // one blank is not the Android name
  EXPECT_FALSE(fontFileFor("Comic Sans").has_value());
}

}  // namespace
}  // namespace game
