/*
 * Exercises the free helper functions: angles and lengths, file lookup and copying, table printing
 * and the explosion's random planning. Functions that log or draw random numbers take a callback,
 * which lets the tests record what was logged and script the numbers drawn. File tests work in a
 * fresh TempDir, apart from the case that writes to /dev.
 */
#include "game/shell/common.h"

#include <gtest/gtest.h>

#include <cmath>

#include "temp_dir.h"

namespace game {
namespace {

struct AngleCase {
  double x1, y1, x2, y2, degrees;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const AngleCase& c, std::ostream* os) {
  *os << "(" << c.x1 << "," << c.y1 << ")->(" << c.x2 << "," << c.y2 << ")";
}

class GetAngle : public ::testing::TestWithParam<AngleCase> {};

// With y growing downwards, a target below the start, (0,0) to (0,10), is at 90 degrees and one
// above it at 270.
TEST_P(GetAngle, IsClockwiseFromPlusXWithYDown) {
  const AngleCase& c = GetParam();
  EXPECT_NEAR(getAngle(c.x1, c.y1, c.x2, c.y2), c.degrees, 1e-9)
      << "(" << c.x1 << "," << c.y1 << ") -> (" << c.x2 << "," << c.y2 << ")";
}

// The 30 degree case has dx = √3 and dy = 1, so tan is 1/√3. Its start at (5,5) also shows that
// the difference of the points counts, not their position.
INSTANTIATE_TEST_SUITE_P(Cases, GetAngle,
                         ::testing::Values(AngleCase{0, 0, 10, 0, 0}, AngleCase{0, 0, 0, 10, 90},
                                           AngleCase{0, 0, -10, 0, 180}, AngleCase{0, 0, 0, -10, 270},
                                           AngleCase{0, 0, 10, 10, 45}, AngleCase{0, 0, 10, -10, 315},
                                           AngleCase{0, 0, -10, 10, 135}, AngleCase{0, 0, -10, -10, 225},
                                           AngleCase{5, 5, 5 + std::sqrt(3.0), 6, 30}, AngleCase{100, 50, 90, 50, 180},
                                           AngleCase{0, 0, 0, 0, 0}));  // equal points: defined, not NaN

TEST(GetAngle, StaysBelow360JustAboveTheAxis) {
  // The true angle is about -5.7e-16 degrees. Adding 360 to that rounds to exactly 360.0 in a
  // double, so a plain wrap of negative angles would leave the half-open range 0 to 360.
  const double a = getAngle(0, 0, 1e8, -1e-9);
  EXPECT_GE(a, 0);
  EXPECT_LT(a, 360);
}

TEST(Geometry, LengthsAndTheCosineRule) {
  // The sign of a component drops out: the root of 9 + 16 is 5.
  EXPECT_DOUBLE_EQ(getVelocity(3, -4), 5);
  EXPECT_DOUBLE_EQ(getDistance(1, 2, 4, 6), 5);
  EXPECT_DOUBLE_EQ(getDistance(4, 6, 1, 2), 5);
  EXPECT_DOUBLE_EQ(cosineFormula(3, 4, 5), 0);    // right angle opposite 5
  EXPECT_DOUBLE_EQ(cosineFormula(1, 1, 1), 0.5);  // equilateral: 60 degrees
  // The third argument is the side opposite the angle: (a² + b² - c²) / 2ab, here -3/12 = -0.25,
  // so an obtuse angle gives a negative cosine.
  EXPECT_DOUBLE_EQ(cosineFormula(2, 3, 4), (4.0 + 9 - 16) / 12);
}

// Collects log lines in order. The function from fn() holds a pointer to this object, so the
// object must stay in place and outlive it.
struct Logged {
  std::vector<std::string> lines;
  LogFn fn() {
    return [this](const std::string& l) { lines.push_back(l); };
  }
  bool has(const std::string& l) const { return std::find(lines.begin(), lines.end(), l) != lines.end(); }
};

TEST(DoesFileExist, ChecksTheDirectoryAndLogs) {
  TempDir dir;
  writeFile(dir.path() / "icon1.png", "x");
  Logged log;
  EXPECT_TRUE(doesFileExist("icon1.png", dir.path(), log.fn()));
  EXPECT_FALSE(doesFileExist("icon2.png", dir.path(), log.fn()));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"File found: icon1.png", "File does not exist: icon2.png"}));
}

struct CopyCase {
  const char* name;
  std::string srcName;
  bool srcIsDir;  // make the source a directory: it opens but cannot be read
  bool targetExists;
  std::string dstDir;  // relative to the temp dir, or an absolute path
  std::string dstName;
  bool overwrite;
  CopyResult result;
  const char* logLine;  // expected among the log lines, or nullptr
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class CopyFile : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyFile, GivesEachResult) {
  const CopyCase& c = GetParam();
  TempDir dir;
  // The length is given because the text holds zero bytes; built from the literal alone, the
  // string would end after "bytes". The zeros and the 0xff show that copying is binary.
  const std::string payload("bytes\0with\0zeros\xff", 17);
  // A source name that is neither a directory nor src.bin creates nothing, which is how the
  // SourceMissing case gets its missing file.
  if (c.srcIsDir)
    std::filesystem::create_directory(dir.path() / c.srcName);
  else if (c.srcName == "src.bin")
    writeFile(dir.path() / "src.bin", payload);
  const std::filesystem::path dstDir =
      c.dstDir.starts_with("/") ? std::filesystem::path(c.dstDir) : dir.path() / c.dstDir;
  // Just "out" is made here, so "no/such/dir" stays missing and the copy has to report that it
  // cannot open the target.
  std::filesystem::create_directories(dir.path() / "out");
  if (c.targetExists) writeFile(dstDir / c.dstName, "old");
  Logged log;
  EXPECT_EQ(copyFile(c.srcName, dir.path(), c.dstName, dstDir, c.overwrite, log.fn()), c.result);
  if (c.logLine) {
    EXPECT_TRUE(log.has(c.logLine)) << c.logLine;
  }
  if (c.result == CopyResult::Copied) {
    EXPECT_EQ(readFile(dstDir / c.dstName), payload);
  }
  if (c.result == CopyResult::TargetExists) {
    EXPECT_EQ(readFile(dstDir / c.dstName), "old");
  }
  // This case allows overwriting, so the missing source alone must keep an empty target from being
  // created.
  if (c.result == CopyResult::SourceMissing) {
    EXPECT_FALSE(std::filesystem::exists(dstDir / c.dstName));
  }
}

// The target of DiskFull is /dev/full, a Linux device that opens normally but fails writes with
// "no space left", so the error appears after the open has succeeded.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyFile,
    ::testing::Values(
        CopyCase{"SourceMissing", "none.bin", false, false, "out", "dst.bin", true, CopyResult::SourceMissing,
                 "File does not exist: none.bin"},
        CopyCase{"TargetKept", "src.bin", false, true, "out", "dst.bin", false, CopyResult::TargetExists, nullptr},
        CopyCase{"Copied", "src.bin", false, false, "out", "dst.bin", false, CopyResult::Copied, nullptr},
        CopyCase{"Overwritten", "src.bin", false, true, "out", "dst.bin", true, CopyResult::Copied, nullptr},
        CopyCase{"TargetDirMissing", "src.bin", false, false, "no/such/dir", "dst.bin", true, CopyResult::Failed,
                 "writeFileName open error!"},
        CopyCase{"SourceUnreadable", "srcdir", true, false, "out", "dst.bin", true, CopyResult::Failed, "read error!"},
        CopyCase{"DiskFull", "src.bin", false, true, "/dev", "full", true, CopyResult::Failed, "write error!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrintTable, IndentsNestedTables) {
  // The JSON object keeps its keys sorted, which is why "list" is printed before "name" and "wins"
  // whatever order they are given in here. List entries are numbered from 1 and null prints as
  // nil.
  const nlohmann::json t = {{"name", "Bob"}, {"wins", 3}, {"list", {true, nullptr}}};
  Logged log;
  // The depth of 1 indents the members by one tab, while the heading stays at the margin.
  const std::string out = printTable(t, "player", 1, log.fn());
  EXPECT_EQ(out,
            "player\n"
            "\t[list] = table\n"
            "\t{\n"
            "\t\t[1] = true\n"
            "\t\t[2] = nil\n"
            "\t}\n"
            "\t[name] = Bob\n"
            "\t[wins] = 3\n");
  // The logger gets one call for each printed line, braces and heading included.
  EXPECT_EQ(log.lines.size(), 8u);
  // An empty name prints no heading, and the logger may be left out.
  EXPECT_EQ(printTable({{"a", 1}}, "", 0), "[a] = 1\n");
}

TEST(Explosion, ColoursAreCornersOfTheCube) {
  // A source cycling 0,1,1,1,... shows every component is one draw of 0 or 1.
  int n = 0;
  std::vector<std::pair<int, int>> asked;
  const auto colors = makeExplosionColors([&](int lo, int hi) {
    asked.emplace_back(lo, hi);
    return (n++ % 4 == 0) ? 0 : 1;
  });
  // 60 draws make 20 colours of three components.
  EXPECT_EQ(asked.size(), 60u);
  for (const auto& [lo, hi] : asked) EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(0, 1));
  // The draws run 0,1,1,1,0,1, so the first colour takes 0,1,1 and the second 1,0,1. This fixes
  // the order in which components are drawn.
  EXPECT_EQ(colors[0], (Rgb{0, 1, 1}));
  EXPECT_EQ(colors[1], (Rgb{1, 0, 1}));
}

TEST(Explosion, ParticleTravelsFromTheBurstPoint) {
  std::vector<std::pair<int, int>> asked;
  // Answers are used in pairs, an angle and then a distance, for three particles. Drawing in
  // another order or more often would shift every later answer or run past the end of the list.
  std::vector<int> answers{0, 150, 90, 105, 270, 195};
  std::size_t next = 0;
  const RandomInt random = [&](int lo, int hi) {
    asked.emplace_back(lo, hi);
    return answers[next++];
  };
  const ExplosionEmitterSettings settings;
  // θ = 0: the particle flies along θ + 90°, straight down on screen.
  ParticleFlight p = planParticle(10, 20, settings, random);
  // The end point is the start plus 150 along 90 degrees: (10 + 0, 20 + 150). The reported angle
  // stays θ itself, without the added 90.
  EXPECT_EQ(p.angle, 0);
  EXPECT_NEAR(p.endX, 10, 1e-9);
  EXPECT_NEAR(p.endY, 170, 1e-9);
  p = planParticle(10, 20, settings, random);  // θ = 90: to the left
  EXPECT_NEAR(p.endX, 10 - 105, 1e-9);
  EXPECT_NEAR(p.endY, 20, 1e-9);
  p = planParticle(0, 0, settings, random);  // θ = 270: to the right
  EXPECT_NEAR(p.endX, 195, 1e-9);
  EXPECT_EQ(asked[0], std::make_pair(0, 359));
  // The scripted distances 150, 105 and 195 are the middle and both ends of this range, which
  // comes from the default settings.
  EXPECT_EQ(asked[1], std::make_pair(105, 195));
}

}  // namespace
}  // namespace game
