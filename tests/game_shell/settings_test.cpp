/*
 * Checks how settings are layered and how bad input is reported. Tests in turn write JSON into a
 * fresh temporary directory, call loadSettings with a defaults file, a user file and an optional
 * config file, then look at the merged settings and the list of problems that come back together.
 * A bad entry is expected to add a problem and leave the default in place, not to stop the load.
 * The parameterised suite runs one such check over a table of faulty user files.
 */
#include "game/shell/settings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "temp_dir.h"

namespace game {
namespace {

// Both texts must occur in the same problem, so a key named in one and a reason given in another
// do not count. Leaving out b works because finding an empty string succeeds at position 0.
bool mentions(const std::vector<std::string>& problems, const std::string& a, const std::string& b = {}) {
  return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
    return p.find(a) != std::string::npos && p.find(b) != std::string::npos;
  });
}

// The temporary directory stays empty, so there is no user file and the values come from the
// bundled defaults alone.
TEST(Settings, RepositoryDefaultsPointAtTheLocalServersAndLeaveUnavailableServicesEmpty) {
  TempDir dir;
  const SettingsLoad load = loadSettings(bundledDefaultSettingsFile(), userSettingsFile(dir.path()), std::nullopt);
  // gtest evaluates the streamed text only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(load.problems.empty()) << load.problems.front();
  const Settings& s = load.settings;
  EXPECT_EQ(s.gameServerUrl, "http://127.0.0.1:8080");
  EXPECT_EQ(s.relayHost, "127.0.0.1");
  EXPECT_EQ(s.relayPort, "7000");
  EXPECT_EQ(s.appWallUrl, "http://127.0.0.1:8080");
  EXPECT_EQ(s.appWallCode.size(), 6u);
  EXPECT_EQ(s.pushAppName, "Ravelpot");
  EXPECT_EQ(s.facebookAppId, "");
  EXPECT_EQ(s.adUnitBanner, "");
  EXPECT_EQ(s.adUnitFullscreen, "");
  EXPECT_EQ(s.pushSenderId, "");
  EXPECT_NE(s.socialShareMessage.find("totalPoints"), std::string::npos);
  EXPECT_EQ(s.analyticsKey.size(), 20u);
  EXPECT_TRUE(std::all_of(s.analyticsKey.begin(), s.analyticsKey.end(),
                          [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }));
  // rfind with a start position of 0 can match only at the very beginning, which makes this a
  // prefix test; the port after the colon is left open.
  EXPECT_EQ(s.connectivityProbeUrl.rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_GT(s.connectivityProbeTimeoutMs, 0);
  EXPECT_LE(s.connectivityProbeTimeoutMs, 3000);
  EXPECT_EQ(s.appStoreLink(), "market://details?id=" + s.storePackageId);
}

TEST(Settings, UserFileOverridesDefaultsAndConfigFileReplacesTheUserFile) {
  TempDir dir;
  writeFile(dir.path() / "defaults.json",
            R"({"gameServerUrl":"http://a:1","relayHost":"r","relayPort":"7000","storePackageId":"p.q"})");
  // Sets two of the four keys, so the load below has to merge key by key: the host and port change
  // while the URL and package id come through from the defaults.
  writeFile(userSettingsFile(dir.path()), R"({"relayHost":"user-relay","relayPort":"7100"})");
  writeFile(dir.path() / "other.json", R"({"gameServerUrl":"http://other:2"})");

  SettingsLoad user = loadSettings(dir.path() / "defaults.json", userSettingsFile(dir.path()), std::nullopt);
  EXPECT_EQ(user.settings.gameServerUrl, "http://a:1");
  EXPECT_EQ(user.settings.relayHost, "user-relay");
  EXPECT_EQ(user.settings.relayPort, "7100");
  EXPECT_EQ(user.settings.appStoreLink(), "market://details?id=p.q");

  // The user file is still on disk here. Only the third argument differs from the load above, so
  // any change in relayHost comes from that argument.
  SettingsLoad other =
      loadSettings(dir.path() / "defaults.json", userSettingsFile(dir.path()), dir.path() / "other.json");
  EXPECT_EQ(other.settings.gameServerUrl, "http://other:2");
  EXPECT_EQ(other.settings.relayHost, "r");  // the user file is not read with --config
}

// One faulty user file and the words its problem must contain. For a fault in a single entry, key
// is the quoted JSON name; where the whole file is unusable there is no key to blame, so it is the
// file name instead.
struct BadSetting {
  const char* name;
  const char* json;
  const char* key;  // named in the problem
  const char* why;  // and the reason
};

// gtest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// BadSetting. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadSetting& c, std::ostream* os) { *os << c.name; }

class SettingsProblems : public ::testing::TestWithParam<BadSetting> {};

TEST_P(SettingsProblems, AreReportedByNameAndTheDefaultKept) {
  TempDir dir;
  // Has to run before the user file is written, since both loads use the same path; this one is
  // the baseline for the comparison at the end.
  const SettingsLoad defaults = loadSettings(bundledDefaultSettingsFile(), userSettingsFile(dir.path()), std::nullopt);
  writeFile(userSettingsFile(dir.path()), GetParam().json);
  const SettingsLoad load = loadSettings(bundledDefaultSettingsFile(), userSettingsFile(dir.path()), std::nullopt);
  ASSERT_EQ(load.problems.size(), 1u);
  EXPECT_TRUE(mentions(load.problems, GetParam().key, GetParam().why)) << load.problems.front();
  EXPECT_TRUE(mentions(load.problems, userSettingsFile(dir.path()).string()));
  // Comparing the whole JSON also catches a bad entry that disturbs some other setting.
  EXPECT_EQ(load.settings.toJson(), defaults.settings.toJson());
}

// The last argument turns each name into part of the test's name, so names must be unique and made
// of letters, digits or underscores. The port "70000" is all digits but lies above 65535, while
// "7000; rm" starts with a valid port and must still be refused as a whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsProblems,
    ::testing::Values(BadSetting{"UnknownKey", R"({"relayHots":"10.0.0.1"})", "\"relayHots\"", "unknown"},
                      BadSetting{"HostAsNumber", R"({"relayHost":7000})", "\"relayHost\"", "string"},
                      BadSetting{"UrlNull", R"({"gameServerUrl":null})", "\"gameServerUrl\"", "string"},
                      BadSetting{"PortAsNumber", R"({"relayPort":7000})", "\"relayPort\"", "string"},
                      BadSetting{"PortTooLarge", R"({"relayPort":"70000"})", "\"relayPort\"", "port"},
                      BadSetting{"PortNotDigits", R"({"relayPort":"7000; rm"})", "\"relayPort\"", "port"},
                      BadSetting{"TimeoutAsText", R"({"connectivityProbeTimeoutMs":"3000"})",
                                 "\"connectivityProbeTimeoutMs\"", "whole"},
                      BadSetting{"TimeoutTooLong", R"({"connectivityProbeTimeoutMs":60000})",
                                 "\"connectivityProbeTimeoutMs\"", "3000"},
                      BadSetting{"BrokenJson", R"({"relayHost": "x",)", "settings.json", "JSON"},
                      BadSetting{"NotAnObject", R"(["relayHost"])", "settings.json", "object"}),
    [](const auto& info) { return std::string(info.param.name); });

// Three entries, two faults: the wrong type and the unknown key give one problem each, and
// relayHost between them and the defaults is still taken.
TEST(Settings, GoodKeysBesideABadOneStillApply) {
  TempDir dir;
  writeFile(userSettingsFile(dir.path()), R"({"relayHost":"10.1.1.1","adUnitBanner":5,"colour":"red"})");
  const SettingsLoad load = loadSettings(bundledDefaultSettingsFile(), userSettingsFile(dir.path()), std::nullopt);
  EXPECT_EQ(load.settings.relayHost, "10.1.1.1");
  EXPECT_EQ(load.settings.adUnitBanner, "");
  EXPECT_EQ(load.problems.size(), 2u);
  EXPECT_TRUE(mentions(load.problems, "\"adUnitBanner\""));
  EXPECT_TRUE(mentions(load.problems, "\"colour\""));
}

TEST(Settings, MissingFilesAndMissingDefaultsAreReported) {
  TempDir dir;
  // No user file: nothing to report.
  writeFile(dir.path() / "defaults.json", R"({"relayHost":"r"})");
  SettingsLoad partial = loadSettings(dir.path() / "defaults.json", userSettingsFile(dir.path()), std::nullopt);
  EXPECT_EQ(partial.settings.relayHost, "r");
  EXPECT_TRUE(mentions(partial.problems, "\"gameServerUrl\"", "missing"));
  // The quotes in the searched text tie the match to the exact key name.
  EXPECT_FALSE(mentions(partial.problems, "\"relayHost\""));

  // A --config file that is not there is an error; a missing defaults file too.
  SettingsLoad none = loadSettings(dir.path() / "nope.json", userSettingsFile(dir.path()), dir.path() / "gone.json");
  // One load reports both files, so failing to read the defaults does not keep the config file
  // from being tried.
  EXPECT_TRUE(mentions(none.problems, "nope.json", "cannot be read"));
  EXPECT_TRUE(mentions(none.problems, "gone.json", "cannot be read"));
}

}  // namespace
}  // namespace game
