/*
 * Builds the racks from a seed: slot centres are laid out in metres, ball numbers are shuffled
 * into them, and spotsOf nudges each one and converts it to content units. One generator feeds all
 * steps, so the order of its draws is part of the result: an added, dropped or moved draw changes
 * the rack that a seed gives.
 */
#include "game/table/sim/pro/pro_rack.h"

#include <cmath>
#include <utility>

namespace game::table::pro {

std::uint64_t SeededRandom::next() {
  state_ += 0x9e3779b97f4a7c15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

namespace {

// Fisher–Yates from the end: each place swaps with one at or before it, and no draw is made for
// place 0.
template <typename T>
void shuffle(std::vector<T>& v, SeededRandom& rng) {
  for (int i = static_cast<int>(v.size()) - 1; i > 0; --i) std::swap(v[i], v[rng.below(i + 1)]);
}

// Slot centres row by row from the apex; rows[k] balls in row k.
std::vector<Vec2> slots(const ProLayout& layout, const std::vector<int>& rows) {
  const double pitch = 2 * layout.ballRadius + kRackGap;
  // Rows sit half a pitch sideways to each other, so this step keeps neighbours in adjacent rows
  // one pitch apart too.
  const double rowStep = pitch * std::sqrt(3.0) / 2;
  const double apexX = -kPlayingLength / 4;
  std::vector<Vec2> out;
  for (std::size_t k = 0; k < rows.size(); ++k)
    for (int j = 0; j < rows[k]; ++j)
      out.push_back({apexX - static_cast<double>(k) * rowStep, (j - (rows[k] - 1) / 2.0) * pitch});
  return out;
}

// −1 … 1 in steps of 2^−20.
double unit(SeededRandom& rng) { return static_cast<double>(rng.below(1 << 21)) / (1 << 20) - 1; }

std::vector<BallSpot> spotsOf(const ProLayout& layout, const std::vector<Vec2>& at, const std::vector<int>& numbers,
                              SeededRandom& rng) {
  std::vector<BallSpot> out;
  for (std::size_t i = 0; i < at.size(); ++i) {
    // Braces evaluate left to right, so x takes its draw before y on every compiler.
    const Vec2 p{at[i].x + kRackJitter * unit(rng), at[i].y + kRackJitter * unit(rng)};
    out.push_back({numbers[i], layout.frame.toContent(p), ballTypeName(numbers[i])});
  }
  // Creation order by number, as the classic racks.
  for (std::size_t i = 1; i < out.size(); ++i)
    for (std::size_t j = i; j > 0 && out[j].index < out[j - 1].index; --j) std::swap(out[j], out[j - 1]);
  return out;
}

}  // namespace

std::vector<BallSpot> proEightBallRack(const ProLayout& layout, std::uint64_t seed) {
  SeededRandom rng(seed);
  const std::vector<Vec2> at = slots(layout, {1, 2, 3, 4, 5});
  std::vector<int> solids{1, 2, 3, 4, 5, 6, 7}, stripes{9, 10, 11, 12, 13, 14, 15};
  shuffle(solids, rng);
  shuffle(stripes, rng);
  std::vector<int> n(15, 0);
  n[4] = 8;  // the middle of the third row
  const bool solidLeft = rng.below(2) == 0;
  // Slots 10 and 14 are the two ends of the last row, which starts at 1 + 2 + 3 + 4 = 10.
  n[10] = solidLeft ? solids.back() : stripes.back();
  n[14] = solidLeft ? stripes.back() : solids.back();
  solids.pop_back();
  stripes.pop_back();
  std::vector<int> rest = solids;
  rest.insert(rest.end(), stripes.begin(), stripes.end());
  shuffle(rest, rng);
  std::size_t r = 0;
  for (int& x : n)
    if (x == 0) x = rest[r++];
  return spotsOf(layout, at, n, rng);
}

std::vector<BallSpot> proNineBallRack(const ProLayout& layout, std::uint64_t seed) {
  SeededRandom rng(seed);
  const std::vector<Vec2> at = slots(layout, {1, 2, 3, 2, 1});
  std::vector<int> rest{2, 3, 4, 5, 6, 7, 8};
  shuffle(rest, rng);
  std::vector<int> n(9, 0);
  n[0] = 1;
  // Slot 4 is the middle of the three-ball row, slots 3 to 5.
  n[4] = 9;
  std::size_t r = 0;
  for (int& x : n)
    if (x == 0) x = rest[r++];
  return spotsOf(layout, at, n, rng);
}

}  // namespace game::table::pro
