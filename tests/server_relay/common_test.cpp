// The shared line codec and settings helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/config.h"
#include "common/line_codec.h"

namespace {

using server::Fields;
using server::LineSplitter;
using server::parseFields;

// A key in expect must be present with that value, which may be empty; a key in absent must have
// no value at all. An empty tailKey asks for no tail.
struct FieldCase {
  const char* name;
  std::string line;
  std::string tailKey;
  std::vector<std::pair<std::string, std::string>> expect;  // key -> value read back
  std::vector<std::string> absent;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class ParseFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ParseFields, ReadsLikeTheApp) {
  const FieldCase& c = GetParam();
  Fields f = parseFields(c.line, c.tailKey);
  for (auto& [k, v] : c.expect) {
    auto got = f.get(k);
    // Stops the test here, since the next line would read an empty optional.
    ASSERT_TRUE(got.has_value()) << "key " << k;
    EXPECT_EQ(*got, v) << "key " << k;
  }
  for (auto& k : c.absent) EXPECT_FALSE(f.get(k).has_value()) << "key " << k;
}

// The two "amp" rows show what the tail key changes. With "message" as the tail, all that follows
// "message=" belongs to it, "&x=2" included, so neither b nor x becomes a key; a sender must
// therefore put that field last. An empty line gives no key at all, while "=v" gives the empty
// key.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFields,
    ::testing::Values(
        FieldCase{"empty", "", "", {}, {"cmd", ""}},
        FieldCase{"plain",
                  "cmd=subscribe&res=1&topic=stat_bo",
                  "",
                  {{"cmd", "subscribe"}, {"res", "1"}, {"topic", "stat_bo"}},
                  {}},
        FieldCase{
            "equals_kept_after_first", "cmd=publish&message={\"a\":\"x=y\"}", "", {{"message", "{\"a\":\"x=y\"}"}}, {}},
        FieldCase{"empty_value", "cmd=publish&message=", "", {{"message", ""}}, {}},
        FieldCase{
            "piece_without_equals_skipped", "cmd=keep&junk&topic=t", "", {{"cmd", "keep"}, {"topic", "t"}}, {"junk"}},
        FieldCase{"later_key_wins", "cmd=subscribe&cmd=publish", "", {{"cmd", "publish"}}, {}},
        FieldCase{"empty_key", "=v&a=b", "", {{"", "v"}, {"a", "b"}}, {}},
        // The app cuts a message holding "&": the piece after it is lost or
        // becomes a key of its own.
        FieldCase{"amp_cuts_without_tail",
                  "cmd=publish&message={\"c\":\"a&b=1\"}",
                  "",
                  {{"message", "{\"c\":\"a"}, {"b", "1\"}"}},
                  {}},
        FieldCase{"tail_keeps_amp",
                  "cmd=publish&topic=t&message={\"c\":\"a&b=1\"}&x=2",
                  "message",
                  {{"cmd", "publish"}, {"topic", "t"}, {"message", "{\"c\":\"a&b=1\"}&x=2"}},
                  {"b", "x"}},
        FieldCase{"tail_key_absent", "cmd=keep&topic=a&b", "message", {{"topic", "a"}}, {"message"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Feeds the chunks in order and copies out each line. The callback accepts all lines, so a status
// other than Ok comes from the splitter itself and ends the feeding. When given, last holds the
// status of the last chunk fed, and stays untouched if there were no chunks.
std::vector<std::string> feedAll(LineSplitter& s, const std::vector<std::string>& chunks,
                                 LineSplitter::Status* last = nullptr) {
  std::vector<std::string> lines;
  for (auto& c : chunks) {
    auto st = s.feed(c, [&](std::string_view l) {
      lines.emplace_back(l);
      return true;
    });
    if (last) *last = st;
    if (st != LineSplitter::Status::Ok) break;
  }
  return lines;
}

// The first line's CR and LF arrive in different feeds and must still be taken as one line end. A
// bare CR LF gives an empty line, and "x\r\r\n" loses only the CR next to the LF, leaving "x\r".
TEST(LineSplitter, SplitsAcrossFeedsAndDropsOneCR) {
  LineSplitter s(64);
  auto lines = feedAll(s, {"cmd=ke", "ep\r", "\ncmd=a\n\r\n", "x\r\r\ny"});
  EXPECT_EQ(lines, (std::vector<std::string>{"cmd=keep", "cmd=a", "", "x\r"}));
  EXPECT_EQ(s.buffered(), 1u);  // "y" waits for its line end
}

// The limit of 16 counts the line without its CR LF, so 16 letters and both end bytes pass. The
// second row holds 17 bytes while the LF is outstanding, which is allowed because the 17th is a
// CR; with a "b" in that place the line is refused.
TEST(LineSplitter, LongestLineAllowedThenOneByteMoreRefused) {
  const std::string max(16, 'a');
  struct Case {
    std::vector<std::string> chunks;
    LineSplitter::Status status;
  } cases[] = {
      {{max + "\r\n"}, LineSplitter::Status::Ok},
      {{max.substr(0, 9), max.substr(9) + "\r", "\n"}, LineSplitter::Status::Ok},
      {{max + "b\r\n"}, LineSplitter::Status::TooLong},
      {{max.substr(0, 9), max.substr(9) + "b", "\r\n"}, LineSplitter::Status::TooLong},
      // Refused before any line end arrives, so memory stays bounded.
      {{max + "bc"}, LineSplitter::Status::TooLong},
      {{max.substr(0, 3), max.substr(3) + "b"}, LineSplitter::Status::TooLong},
  };
  for (auto& c : cases) {
    // A new splitter for each row, so no buffered bytes or refusal carry over.
    LineSplitter s(16);
    LineSplitter::Status st{};
    auto lines = feedAll(s, c.chunks, &st);
    EXPECT_EQ(st, c.status) << c.chunks[0];
    if (c.status == LineSplitter::Status::Ok)
      EXPECT_EQ(lines, std::vector<std::string>{max});
    else
      EXPECT_TRUE(lines.empty());
  }
}

TEST(LineSplitter, StopDiscardsTheRest) {
  LineSplitter s(64);
  int calls = 0;
  // The first call makes calls 1, and 1 < 1 is false, so the callback stops at "a". A count still
  // at 1 afterwards proves that "b" was not handed over.
  auto st = s.feed("a\nb\nc", [&](std::string_view) { return ++calls < 1; });
  EXPECT_EQ(st, LineSplitter::Status::Stopped);
  EXPECT_EQ(calls, 1);
}

// Port 0 and 65535 are the ends of the accepted range, and 65536 is one too many. Brackets are
// stripped from an IPv6 host, and the port must be digits to the end, so "70x" and an empty port
// are refused.
TEST(ListenAddress, ParsesHostsAndPorts) {
  struct Case {
    const char* text;
    const char* host;
    int port;  // -1: refused
  } cases[] = {
      {"127.0.0.1:7000", "127.0.0.1", 7000},
      {"[::1]:0", "::1", 0},
      {"localhost:65535", "localhost", 65535},
      {"127.0.0.1:65536", "", -1},
      {"127.0.0.1", "", -1},
      {":7000", "", -1},
      {"127.0.0.1:70x", "", -1},
      {"[::1]7000", "", -1},
      {"127.0.0.1:", "", -1},
  };
  for (auto& c : cases) {
    if (c.port < 0) {
      EXPECT_THROW(server::parseListenAddress(c.text), server::ConfigError) << c.text;
    } else {
      auto a = server::parseListenAddress(c.text);
      EXPECT_EQ(a.host, c.host) << c.text;
      EXPECT_EQ(a.port, c.port) << c.text;
      // The printed form must parse back to the same host, which for "::1" means its own colons
      // must not be mistaken for the one before the port.
      EXPECT_EQ(server::parseListenAddress(a.toString()).host, a.host);
    }
  }
}

TEST(Config, WrongTypeNamesTheKey) {
  auto j = nlohmann::json::parse(R"({"port": "x", "n": 3})");
  EXPECT_EQ(server::configValue<int>(j, "n", 1), 3);
  // The fallback is for a missing key only; a key present with the wrong type throws instead of
  // quietly giving the fallback.
  EXPECT_EQ(server::configValue<int>(j, "missing", 7), 7);
  try {
    server::configValue<int>(j, "port", 1);
    FAIL() << "no error";
  } catch (const server::ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("\"port\""), std::string::npos);
  }
}

// Found by fuzzing: a number that does not fit the setting's type was
// converted unchecked (undefined for 1e300, a wrap for -1).
TEST(Config, NumbersOutsideTheTypeAreRefusedNamingTheKey) {
  // 4294967296 is 2^32, one past the largest 32-bit unsigned value, while 4294967295 just fits
  // unsigned but not int. The key "two" is written as a fraction but has a whole value, so int
  // takes it.
  auto j = nlohmann::json::parse(R"({"big": 1e300, "neg": -1, "wide": 4294967296, "two": 2.0, "max": 4294967295})");
  const char* refusedAsUnsigned[] = {"big", "neg", "wide"};
  for (const char* key : refusedAsUnsigned) {
    try {
      server::configValue<unsigned>(j, key, 1);
      // Records the failure and goes on, so the remaining keys are still tried.
      ADD_FAILURE() << key << " accepted";
    } catch (const server::ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + key + "\""), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(server::configValue<int>(j, "max", 1), server::ConfigError);
  EXPECT_EQ(server::configValue<unsigned>(j, "max", 1), 4294967295u);
  EXPECT_EQ(server::configValue<int>(j, "neg", 1), -1);
  EXPECT_EQ(server::configValue<int>(j, "two", 1), 2);
  EXPECT_EQ(server::configValue<double>(j, "big", 1), 1e300);
}

// Both "--key value" and "--key=value" are read. Options other than config and listen land in
// extra without their dashes, where a last one with nothing after it, such as --verbose, gets an
// empty value. A --config with no value is refused, and so is a word that belongs to no option.
TEST(CommandLine, ConfigListenAndExtras) {
  const char* argv[] = {"prog", "--config", "a.json", "--listen=127.0.0.1:0", "--data-dir", "/tmp/x", "--verbose"};
  auto cl = server::parseCommandLine(7, argv);
  EXPECT_EQ(cl.config.value_or(""), "a.json");
  ASSERT_TRUE(cl.listen);
  EXPECT_EQ(cl.listen->port, 0);
  EXPECT_EQ(cl.extra.at("data-dir"), "/tmp/x");
  EXPECT_EQ(cl.extra.at("verbose"), "");
  const char* bad[] = {"prog", "stray"};
  EXPECT_THROW(server::parseCommandLine(2, bad), server::ConfigError);
  const char* noValue[] = {"prog", "--config"};
  EXPECT_THROW(server::parseCommandLine(2, noValue), server::ConfigError);
}

}  // namespace
