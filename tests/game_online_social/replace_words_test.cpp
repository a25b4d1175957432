// Placeholder words in the share message are replaced as whole words only.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "game/online/social/share_lib.h"

using game::online::Replacements;
using game::online::replaceWords;

// Checks how replaceWords swaps placeholders in a share message: first on a table of fixed
// strings, then with several entries applied one after another, then on the message in the bundled
// settings. A match counts only when no letter touches it on either side, and case matters, so
// both copies in "totalPointstotalPoints" stay.
TEST(ReplaceWords, OnlyWholeWordsAreReplaced) {
  const Replacements points{{"totalPoints", "0pts"}};
  struct Case {
    const char* message;
    const char* expected;
  };
  const Case cases[] = {
      {"I have won totalPoints frames!", "I have won 0pts frames!"},
      {"totalPoints", "0pts"},
      {"totalPoints at the start and at the end totalPoints", "0pts at the start and at the end 0pts"},
      {"(totalPoints),totalPoints.", "(0pts),0pts."},
      {"totalPoints2 and 1totalPoints", "0pts2 and 10pts"},  // digits are no letters
      {"mytotalPoints", "mytotalPoints"},
      {"totalPointsX", "totalPointsX"},
      {"totalPointstotalPoints", "totalPointstotalPoints"},
      {"xtotalPoints totalPoints", "xtotalPoints 0pts"},
      {"totalpoints TOTALPOINTS", "totalpoints TOTALPOINTS"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(replaceWords(c.message, points), c.expected) << c.message;
}

// Within one entry the search goes on behind the inserted text; otherwise a value that contains
// its own key would be expanded again and again.
TEST(ReplaceWords, EntriesApplyInOrderAndInsertedTextIsNotRescanned) {
  EXPECT_EQ(replaceWords("a totalPoints b", {{"totalPoints", "totalPoints totalPoints"}}),
            "a totalPoints totalPoints b");
  EXPECT_EQ(replaceWords("name has totalPoints", {{"name", "Ann"}, {"totalPoints", "7pts"}}), "Ann has 7pts");
  // A later entry does see what an earlier one inserted: "one two" becomes "two two", then "three
  // three".
  EXPECT_EQ(replaceWords("one two", {{"one", "two"}, {"two", "three"}}), "three three");
  EXPECT_EQ(replaceWords("keep this", {{"", "x"}}), "keep this");
}

TEST(ReplaceWords, TheBundledShareMessageGetsItsScore) {
  std::ifstream in(std::string(POOL_SOURCE_DIR) + "/config/settings.json");
  const auto settings = nlohmann::json::parse(in);
  const std::string message = settings.at("socialShareMessage");
  // Without this, the absence check below would also pass on a message that never held the
  // placeholder.
  ASSERT_NE(message.find("totalPoints"), std::string::npos);
  const std::string shared = replaceWords(message, {{"totalPoints", "0pts"}});
  EXPECT_EQ(shared.find("totalPoints"), std::string::npos);
  EXPECT_NE(shared.find("0pts"), std::string::npos);
}
