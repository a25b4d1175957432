// Registered names: one spelling per name, and no name that shows as
// something other than what it is.
#include <gtest/gtest.h>

#include "names.h"
#include "test_support.h"

using namespace testsupport;

namespace {

// Each test has its own server and therefore starts with no registered names.
class NamesTest : public ::testing::Test {
 protected:
  ServerFixture s;
  Answer account(const std::string& dev, const std::string& name) {
    return s.get("/api/account.php", {{"device_id", dev}, {"uid", name}});
  }
};

TEST_F(NamesTest, DeceptiveNamesAreRefusedWithAReason) {
  // The expected reason tells the refusals apart, since all of them are 400. Fullwidth letters and
  // digits are compared by what they look like: fullwidth G with "uest1" counts as a guest name,
  // but without a digit it is not the guest form and is accepted.
  struct Case {
    const char* label;
    std::string name;
    const char* reason;  // in the 400 body; nullptr: accepted
  } cases[] = {
      {"spaces only", "   ", "only white space"},
      {"ideographic space only", "\u3000\u3000", "only white space"},
      {"no-break space only", "\u00A0", "only white space"},
      {"right-to-left override", "\u202Enna", "direction controls"},
      {"right-to-left mark", "Ann\u200F", "direction controls"},
      {"zero-width space", "An\u200Bn", "invisible formatting"},
      {"zero-width joiner", "An\u200Dn", "invisible formatting"},
      {"byte order mark", "\uFEFFAnn", "invisible formatting"},
      {"soft hyphen", "An\u00ADn", "invisible formatting"},
      {"C1 control", "An\u0085n", "control characters"},
      {"line separator", "An\u2028n", "control characters"},
      {"hangul filler", "\u3164", "invisible characters"},
      {"variation selector", "A\uFE0Fn", "invisible characters"},
      {"private use", "A\uE000", "private-use"},
      {"unassigned", "A\U000E0080", "unassigned"},
      {"fullwidth G", "\uFF27uest1", "guest name"},
      {"fullwidth G and digit", "\uFF27uest\uFF11", "guest name"},
      {"superscript digit", "Guest\u00B9", "guest name"},
      {"ascii guest", "Guest7", "kept for guests"},
      // Letters of any script, spaces between words and emoji are names.
      {"accented", "Zo\u00EB", nullptr},
      {"right-to-left letters", "\u0639\u0644\u064A", nullptr},
      {"han", "\u674E\u5C0F\u9F99", nullptr},
      {"two words", "Ann Lee", nullptr},
      {"emoji", "\U0001F3B1Ann", nullptr},
      {"fullwidth, not a guest form", "\uFF27uest", nullptr},
  };
  int n = 0;
  for (auto& c : cases) {
    // A new device for each case, so no result depends on a name that an earlier case registered.
    auto a = account("dev-" + std::to_string(n++), c.name);
    if (!c.reason) {
      EXPECT_EQ(a.status, 200) << c.label << ": " << a.body;
      EXPECT_EQ(a.body, "ok") << c.label;
      continue;
    }
    EXPECT_EQ(a.status, 400) << c.label;
    EXPECT_NE(a.body.find(c.reason), std::string::npos) << c.label << ": " << a.body;
  }
}

TEST_F(NamesTest, PrecomposedAndDecomposedSpellingsAreOneName) {
  const std::string nfc = "Z\u00E9";   // é as one code point
  const std::string nfd = "Ze\u0301";  // e + combining acute accent
  // Guards the test itself: the two must differ in bytes, 3 against 4, or everything below would
  // pass without any normalising.
  ASSERT_NE(nfc, nfd);
  EXPECT_EQ(account("dev-1", nfd).body, "ok");
  EXPECT_EQ(account("dev-1", nfc).body, "ok");  // the same name, already this device's
  auto other = account("dev-2", nfc);
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(other.body, "taken");
  // Stored and answered in NFC, whichever spelling it was registered in.
  EXPECT_EQ(s.get("/api/get_info.php", {{"device_id", "dev-1"}}).json().at("uid"), nfc);
  EXPECT_EQ(s.server().storage().nameOwner(nfc), "dev-1");
  // Storage compares names as the bytes it is given. Normalising happens before it, so code that
  // calls storage directly must pass the NFC form.
  EXPECT_EQ(s.server().storage().nameOwner(nfd), std::nullopt);
  // Nor can another device search under the other spelling of it.
  auto search = s.get("/api/battle.php", {{"device_id", "dev-2"}, {"uid", nfd}, {"plat", "android"}, {"type", "8"}});
  // The search name is normalised too; otherwise the decomposed spelling would look like a free
  // name and be let into the queue.
  EXPECT_EQ(search.status, 409);
}

TEST_F(NamesTest, TheByteLimitAppliesToTheStoredSpelling) {
  // Five decomposed "é" are 15 bytes as typed and 10 in NFC.
  std::string decomposed;
  for (int i = 0; i < 5; ++i) decomposed += "e\u0301";
  EXPECT_EQ(account("dev-1", decomposed).body, "ok");
  // One more letter makes 11 bytes in NFC, which is refused, while 10 were accepted. A name that
  // was merely taken would be answered with status 200, so the 400 is about length.
  EXPECT_EQ(account("dev-2", decomposed + "e").status, 400);
}

TEST_F(NamesTest, RefusalsAreLoggedAtAMeasuredRate) {
  auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Moves on by one character after each hit, so the search cannot find the same place twice.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  ::testing::internal::CaptureStderr();
  // All 25 refusals fall at the same server time: 10 are logged and 15 only counted. After the
  // clock moves on by a second, the next refusal is logged along with that count, giving 11 lines
  // and "15 more".
  for (int i = 0; i < 25; ++i) ASSERT_EQ(account("dev-" + std::to_string(i), "\u200B").status, 400);
  s.advance(1000);
  ASSERT_EQ(account("dev-x", "\u200B").status, 400);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(log, "name refused"), 11u) << log;
  EXPECT_EQ(count(log, "(and 15 more not logged)"), 1u) << log;
}

TEST(NameForms, NfcAndTheGuestForm) {
  EXPECT_EQ(server::game::names::toNfc("A\u030A"), "\u00C5");
  EXPECT_EQ(server::game::names::toNfc("plain"), "plain");
  EXPECT_TRUE(server::game::names::isGuestForm("Guest1000000"));
  // The guest form is exactly "Guest" with a capital G followed by digits and nothing else; the
  // word alone, a small g or a trailing letter falls outside it.
  EXPECT_FALSE(server::game::names::isGuestForm("Guest"));
  EXPECT_FALSE(server::game::names::isGuestForm("guest12"));
  EXPECT_FALSE(server::game::names::isGuestForm("Guest1x"));
  // An empty reason means that the name is accepted.
  EXPECT_EQ(server::game::names::refusal("Ann"), "");
}

}  // namespace
