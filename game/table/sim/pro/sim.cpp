#include "game/table/sim/pro/sim.h"

#include <cstdio>
#include <utility>

#include "game/table/sim/pro/cue.h"
#include "game/table/sim/pro/det_math.h"
#include "game/table/sim/pro/roots.h"

namespace game::table::pro {

namespace {

// Below these a slip, a speed or a spin counts as none.
constexpr double kSlipEps = 1e-9;   // m/s
constexpr double kSpeedEps = 1e-9;  // m/s
constexpr double kSpinEps = 1e-9;   // rad/s
// Every contact leaves its two surfaces parting at least this fast (m/s).
// Without it a grazing contact, whose approach is below the rounding of the
// velocities, could leave them still closing and fire again at once.
constexpr double kMinParting = 1e-3;
// Midpoint steps of a cushion contact's compression (from 8 on, the figures
// agree within 0.02 degrees).
constexpr int kCushionSteps = 16;

bool same(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }

}  // namespace

Simulator::Simulator(Layout layout, Params params) : layout_(std::move(layout)), params_(params) {
  for (const Segment& s : layout_.segments) {
    for (Vec2 p : {s.a, s.b}) {
      bool known = false;
      for (Vec2 q : corners_) known = known || same(p, q);
      if (!known) {
        corners_.push_back(p);
        cornerCushion_.push_back(s.cushion);
      }
    }
  }
}

void Simulator::reset(double time) {
  balls_.clear();
  own_.clear();
  pairs_.clear();
  events_.clear();
  now_ = time;
  shotEvents_ = 0;
}

int Simulator::addBall(Vec2 position) {
  const std::size_t n = balls_.size();
  std::vector<double> grown((n + 1) * (n + 1), kNever);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) grown[i * (n + 1) + j] = pairs_[i * n + j];
  pairs_ = std::move(grown);
  balls_.push_back(Ball{});
  own_.push_back(Prediction{});
  const int i = static_cast<int>(n);
  place(i, position);
  return i;
}

void Simulator::place(int i, Vec2 position) {
  balls_[i].onTable = true;
  setMotion(i, position, {}, {});
  repredict(i);
}

void Simulator::remove(int i) {
  Ball& b = balls_[i];
  const BallNow now = evaluate(b, now_);
  b = Ball{};
  b.r0 = now.position;
  b.t0 = now_;
  b.tEnd = kNever;
  repredict(i);
}

void Simulator::strike(int i, Vec2 velocity, Vec3 spin) {
  shotEvents_ = 0;
  const BallNow now = evaluate(balls_[i], now_);
  setMotion(i, now.position, velocity, spin);
  repredict(i);
}

// A new piece of motion from now: the state follows from the slip of the
// contact point with the cloth, u = v + ω × (−R z).
void Simulator::setMotion(int i, Vec2 r, Vec2 v, Vec3 w) {
  Ball& b = balls_[i];
  const double R = params_.ballRadius, g = params_.gravity;
  b.t0 = now_;
  b.r0 = r;
  b.acc = {};
  b.wAcc = {};
  const Vec2 u{v.x - R * w.y, v.y + R * w.x};
  const double slip = norm(u);
  const double speed = norm(v);
  if (slip > kSlipEps) {
    b.motion = Motion::Sliding;
    const Vec2 uh = (1 / slip) * u;
    const double mu = params_.slideFriction;
    b.acc = (-mu * g) * uh;
    b.wAcc = (5 * mu * g / (2 * R)) * Vec3{-uh.y, uh.x, 0};
    b.v0 = v;
    b.w0 = w;
    b.tEnd = now_ + 2 * slip / (7 * mu * g);
  } else if (speed > kSpeedEps) {
    b.motion = Motion::Rolling;
    b.acc = (-params_.rollFriction * g / speed) * v;
    b.v0 = v;
    b.w0 = {-v.y / R, v.x / R, w.z};
    b.tEnd = now_ + speed / (params_.rollFriction * g);
  } else if (w.z > kSpinEps || w.z < -kSpinEps) {
    b.motion = Motion::Spinning;
    b.v0 = {};
    b.w0 = {0, 0, w.z};
    b.tEnd = now_ + (w.z > 0 ? w.z : -w.z) / params_.spinDecel;
  } else {
    b.motion = Motion::Stationary;
    b.v0 = {};
    b.w0 = {};
    b.tEnd = kNever;
  }
}

BallNow Simulator::evaluate(const Ball& b, double t) const {
  BallNow s;
  s.onTable = b.onTable;
  s.motion = b.motion;
  double tau = t - b.t0;
  if (b.tEnd < kNever && t > b.tEnd) tau = b.tEnd - b.t0;
  if (tau < 0) tau = 0;
  s.position = b.r0 + tau * b.v0 + (0.5 * tau * tau) * b.acc;
  s.velocity = b.v0 + tau * b.acc;
  const double R = params_.ballRadius;
  switch (b.motion) {
    case Motion::Sliding:
      s.spin = {b.w0.x + tau * b.wAcc.x, b.w0.y + tau * b.wAcc.y, 0};
      break;
    case Motion::Rolling:
      s.spin = {-s.velocity.y / R, s.velocity.x / R, 0};
      break;
    default:
      break;
  }
  const double wz = b.w0.z, left = (wz > 0 ? wz : -wz) - params_.spinDecel * tau;
  s.spin.z = left > 0 ? (wz > 0 ? left : -left) : 0;
  return s;
}

BallNow Simulator::at(int i) const { return evaluate(balls_[i], now_); }

void Simulator::coefficients(const Ball& b, Vec2& r, Vec2& v, Vec2& a) const {
  const double tau = now_ - b.t0;
  r = b.r0 + tau * b.v0 + (0.5 * tau * tau) * b.acc;
  v = b.v0 + tau * b.acc;
  a = b.acc;
}

// How far a ball can get from where it is now within `horizon`.
double Simulator::reach(const Ball& b, double horizon) const {
  if (b.motion == Motion::Stationary || b.motion == Motion::Spinning) return 0;
  Vec2 r, v, a;
  coefficients(b, r, v, a);
  const double s = norm(v), acc = norm(a);
  if (b.motion == Motion::Rolling) return s * horizon - 0.5 * acc * horizon * horizon + 1e-12;
  return s * horizon + 0.5 * acc * horizon * horizon;
}

void Simulator::repredict(int i) {
  predictBall(i);
  for (int j = 0; j < ballCount(); ++j)
    if (j != i) predictPair(i, j);
}

void Simulator::predictBall(int i) {
  const Ball& b = balls_[i];
  Prediction best;
  best.time = kNever;
  if (!b.onTable) {
    own_[i] = best;
    return;
  }
  if (b.tEnd < kNever) best = {b.tEnd, -1, Next::Transition};
  if (b.motion == Motion::Stationary || b.motion == Motion::Spinning) {
    own_[i] = best;
    return;
  }
  const double R = params_.ballRadius;
  const double horizon = b.tEnd - now_;
  const double far = reach(b, horizon);
  Vec2 r, v, a;
  coefficients(b, r, v, a);

  // Cushion lines: n·(p(τ) − A) − R, a quadratic; the touch must fall
  // within the segment, its ends are the corners below.
  for (std::size_t k = 0; k < layout_.segments.size(); ++k) {
    const Segment& s = layout_.segments[k];
    const Vec2 n = s.normal;
    const double gap = dot(n, r - s.a) - R;
    if (gap > far || gap < -R) continue;
    const double c[5] = {gap, dot(n, v), 0.5 * dot(n, a), 0, 0};
    const double t = firstCrossing(c, horizon);
    if (t >= kNever || now_ + t >= best.time) continue;
    const Vec2 p = r + t * v + (0.5 * t * t) * a;
    const Vec2 d = s.b - s.a;
    const double along = dot(p - s.a, d);
    if (along < 0 || along > dot(d, d)) continue;
    best = {now_ + t, static_cast<int>(k), Next::Cushion};
  }
  // Corners and pockets: |p(τ) − C|² − ρ², a quartic.
  auto circle = [&](Vec2 centre, double rho, double& tOut) {
    const Vec2 d = r - centre;
    const double dist = norm(d);
    if (dist - rho > far) return false;
    const double c[5] = {dot(d, d) - rho * rho, 2 * dot(d, v), dot(v, v) + dot(d, a), dot(v, a), 0.25 * dot(a, a)};
    tOut = firstCrossing(c, horizon);
    return tOut < kNever;
  };
  for (std::size_t k = 0; k < corners_.size(); ++k) {
    double t;
    if (circle(corners_[k], R, t) && now_ + t < best.time) best = {now_ + t, static_cast<int>(k), Next::Corner};
  }
  for (std::size_t k = 0; k < layout_.pockets.size(); ++k) {
    double t;
    const Pocket& p = layout_.pockets[k];
    if (circle(p.centre, p.dropRadius, t) && now_ + t < best.time) best = {now_ + t, static_cast<int>(k), Next::Pocket};
  }
  // Beyond the cushions' backs: reached only through a pocket, past its
  // hole's edge (the liners in layout.cpp close the one channel there is,
  // so this is a last resort). It drops into that pocket.
  const double margin = 2 * R;
  const double bounds[4][5] = {
      {layout_.halfLength + margin - r.x, -v.x, -0.5 * a.x, 0, 0},
      {layout_.halfLength + margin + r.x, v.x, 0.5 * a.x, 0, 0},
      {layout_.halfWidth + margin - r.y, -v.y, -0.5 * a.y, 0, 0},
      {layout_.halfWidth + margin + r.y, v.y, 0.5 * a.y, 0, 0},
  };
  if (!layout_.pockets.empty()) {
    for (const auto& c : bounds) {
      if (c[0] > far) continue;
      const double t = firstCrossing(c, horizon);
      if (t < kNever && now_ + t < best.time) best = {now_ + t, 0, Next::Escape};
    }
  }
  own_[i] = best;
}

void Simulator::predictPair(int i, int j) {
  if (i > j) std::swap(i, j);
  double& slot = pairTime(i, j);
  slot = kNever;
  const Ball& p = balls_[i];
  const Ball& q = balls_[j];
  if (!p.onTable || !q.onTable) return;
  const bool pMoves = p.motion == Motion::Sliding || p.motion == Motion::Rolling;
  const bool qMoves = q.motion == Motion::Sliding || q.motion == Motion::Rolling;
  if (!pMoves && !qMoves) return;
  const double end = p.tEnd < q.tEnd ? p.tEnd : q.tEnd;
  const double horizon = end - now_;
  if (!(horizon > 0)) return;
  Vec2 rp, vp, ap, rq, vq, aq;
  coefficients(p, rp, vp, ap);
  coefficients(q, rq, vq, aq);
  const Vec2 d = rq - rp, v = vq - vp, a = aq - ap;
  const double touch = 2 * params_.ballRadius;
  if (norm(d) - touch > reach(p, horizon) + reach(q, horizon)) return;
  const double c[5] = {dot(d, d) - touch * touch, 2 * dot(d, v), dot(v, v) + dot(d, a), dot(v, a), 0.25 * dot(a, a)};
  const double t = firstCrossing(c, horizon);
  if (t < kNever) slot = now_ + t;
}

bool Simulator::nextEvent(Prediction& out) const {
  out = {kNever, -1, Next::None, -1};
  const int n = ballCount();
  for (int i = 0; i < n; ++i) {
    if (own_[i].time < out.time) {
      out = own_[i];
      out.ball = i;
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (pairTime(i, j) < out.time) out = {pairTime(i, j), j, Next::Pair, i};
  return out.kind != Next::None;
}

void Simulator::handle(const Prediction& p) {
  now_ = p.time;
  if (p.kind == Next::Pair) {
    ballBall(p.ball, p.which);
    return;
  }
  const int i = p.ball, k = p.which;
  const Ball& b = balls_[i];
  switch (p.kind) {
    case Next::Transition: {
      const BallNow s = evaluate(b, b.tEnd);
      if (b.motion == Motion::Sliding) {
        // The slip has just reached zero: roll on with what is left.
        Ball& m = balls_[i];
        m.t0 = now_;
        m.r0 = s.position;
        const double speed = norm(s.velocity);
        if (speed > kSpeedEps) {
          m.motion = Motion::Rolling;
          m.v0 = s.velocity;
          m.acc = (-params_.rollFriction * params_.gravity / speed) * s.velocity;
          m.wAcc = {};
          m.w0 = {-s.velocity.y / params_.ballRadius, s.velocity.x / params_.ballRadius, s.spin.z};
          m.tEnd = now_ + speed / (params_.rollFriction * params_.gravity);
        } else {
          setMotion(i, s.position, {}, {0, 0, s.spin.z});
        }
      } else {
        setMotion(i, s.position, {}, {0, 0, b.motion == Motion::Rolling ? s.spin.z : 0});
      }
      repredict(i);
      return;
    }
    case Next::Cushion: {
      const Segment& s = layout_.segments[static_cast<std::size_t>(k)];
      cushionHit(i, s.normal, s.cushion);
      return;
    }
    case Next::Corner: {
      const BallNow s = evaluate(b, now_);
      const Vec2 d = s.position - corners_[static_cast<std::size_t>(k)];
      cushionHit(i, (1 / norm(d)) * d, cornerCushion_[static_cast<std::size_t>(k)]);
      return;
    }
    case Next::Pocket:
      drop(i, k);
      return;
    case Next::Escape: {
      const Vec2 r = evaluate(b, now_).position;
      std::size_t best = 0;
      for (std::size_t q = 1; q < layout_.pockets.size(); ++q)
        if (norm(layout_.pockets[q].centre - r) < norm(layout_.pockets[best].centre - r)) best = q;
      ++escapes_;
      drop(i, static_cast<int>(best));
      return;
    }
    default:
      return;
  }
}

// Two balls of equal mass: the normal impulse from the restitution, and the
// friction of the surfaces sliding on each other, limited to what stops the
// slip. The friction's vertical part goes into spin only.
void Simulator::ballBall(int i, int j) {
  const BallNow a = evaluate(balls_[i], now_);
  const BallNow b = evaluate(balls_[j], now_);
  const double R = params_.ballRadius;
  Vec2 d = b.position - a.position;
  const double dist = norm(d);
  const Vec3 n = lift((1 / dist) * d);
  const Vec3 va = lift(a.velocity), vb = lift(b.velocity);
  const double approach = dot(va - vb, n);
  if (!(approach > 0)) {
    // Touching but parting (the roots' tolerance): nothing happens.
    predictPair(i, j);
    return;
  }
  std::vector<int> cluster;
  if (params_.clusterGap > 0) gatherCluster(i, j, cluster);
  if (cluster.size() > 2) {
    clusterImpact(cluster);
    return;
  }
  double jn = 0.5 * (1 + params_.ballRestitution) * approach;  // per unit mass
  if (jn < 0.5 * (approach + kMinParting)) jn = 0.5 * (approach + kMinParting);
  const Vec3 ca = va + cross(a.spin, R * n);
  const Vec3 cb = vb + cross(b.spin, (-R) * n);
  const Vec3 u = ca - cb;
  const Vec3 ut = u - dot(u, n) * n;
  const double slip = norm(ut);
  Vec3 f{};
  if (slip > kSlipEps) {
    const double mu = params_.ballFrictionA + params_.ballFrictionB * expNeg(-params_.ballFrictionC * slip);
    const double limit = slip / 7;
    const double mag = mu * jn < limit ? mu * jn : limit;
    f = (-mag / slip) * ut;
  }
  const Vec3 nva = va - jn * n + f;
  const Vec3 nvb = vb + jn * n - f;
  // ΔΩ = (R n × f) / (2/5 R²), the same for both balls.
  const Vec3 dw = (5 / (2 * R)) * cross(n, f);
  events_.push_back({SimEventKind::BallBall, now_, i, j, approach});
  setMotion(i, a.position, flat(nva), a.spin + dw);
  setMotion(j, b.position, flat(nvb), b.spin + dw);
  repredict(i);
  repredict(j);
}

void Simulator::gatherCluster(int i, int j, std::vector<int>& out) const {
  out.clear();
  out.push_back(i);
  out.push_back(j);
  const double near = 2 * params_.ballRadius + params_.clusterGap;
  std::vector<Vec2> at(balls_.size());
  std::vector<char> in(balls_.size(), 0);
  for (std::size_t k = 0; k < balls_.size(); ++k)
    if (balls_[k].onTable) at[k] = evaluate(balls_[k], now_).position;
  in[static_cast<std::size_t>(i)] = in[static_cast<std::size_t>(j)] = 1;
  for (std::size_t q = 0; q < out.size(); ++q) {
    const Vec2 p = at[static_cast<std::size_t>(out[q])];
    for (std::size_t k = 0; k < balls_.size(); ++k) {
      if (in[k] || !balls_[k].onTable) continue;
      const Vec2 d = at[k] - p;
      if (dot(d, d) < near * near) {
        in[k] = 1;
        out.push_back(static_cast<int>(k));
      }
    }
  }
}

namespace {

// x^(1/5) for x > 0, by Newton's method from above.
double fifthRoot(double x) {
  double y = 1;
  while (y * y * y * y * y < x) y *= 2;
  for (int k = 0; k < 200; ++k) {
    const double y4 = y * y * y * y;
    const double next = y - (y4 * y - x) / (5 * y4);
    if (!(next < y)) break;
    y = next;
  }
  return y;
}

// Steps of the compliant solve per contact duration, and a bound on them all.
constexpr int kStepsPerContact = 80;
constexpr int kMaxClusterSteps = 40000;

}  // namespace

// Every contact among the cluster's balls at once, the positions held still.
// Each pair pushes with the Hertz force K δ^(3/2) on its compression δ,
// which starts at minus the pair's gap and grows with their approach; once
// a contact unloads it follows a steeper curve to zero at δr = δmax (1 − e²),
// which returns e² of the stored energy: two balls alone part at the
// restitution e. Friction at each contact acts on its share of the push as
// in a single contact. The solve runs until no contact pushes and none is
// about to; the balls leave with their new velocities and spins from where
// they stand.
void Simulator::clusterImpact(const std::vector<int>& cluster) {
  const double R = params_.ballRadius;
  const std::size_t m = cluster.size();
  std::vector<Vec2> r(m), v(m);
  std::vector<Vec3> w(m);
  for (std::size_t k = 0; k < m; ++k) {
    const BallNow s = evaluate(balls_[static_cast<std::size_t>(cluster[k])], now_);
    r[k] = s.position;
    v[k] = s.velocity;
    w[k] = s.spin;
  }
  struct Contact {
    std::size_t a, b;
    Vec2 n;           // from a to b
    double gap;       // surface to surface where they stand
    double delta;     // compression
    double peak = 0;  // the largest compression so far
    double set = 0;   // δr: where the unloading force reaches zero
    double mu = 0;
    double firstSpeed = 0;
    int order = -1;  // rank of its first touch
  };
  std::vector<Contact> contacts;
  const double near = 2 * R + params_.clusterGap;
  double fastest = 0;
  for (std::size_t a = 0; a < m; ++a)
    for (std::size_t b = a + 1; b < m; ++b) {
      const Vec2 d = r[b] - r[a];
      const double dist = norm(d);
      if (!(dist < near)) continue;
      Contact c{a, b, (1 / dist) * d, dist - 2 * R, 2 * R - dist};
      contacts.push_back(c);
      const double closing = dot(v[a] - v[b], c.n);
      if (closing > fastest) fastest = closing;
    }
  // K for two equal spheres: 4/3 E* sqrt(R/2), E* = E / (2 (1 − ν²)); per unit mass.
  const double nu = params_.ballPoisson;
  const double kappa = (4.0 / 3.0) * params_.ballYoung / (2 * (1 - nu * nu)) * std::sqrt(R / 2) / params_.ballMass;
  // Two balls meeting at `fastest`: the peak compression (5 v² / (8 κ))^(2/5)
  // and a contact of about 2.94 δmax / v; the step is a fraction of that.
  const double x = 5 * fastest * fastest / (8 * kappa);
  const double peak = fifthRoot(x * x);
  const double duration = 2.94 * peak / fastest;
  const double dt = duration / kStepsPerContact;
  const double wait = 2 * duration;
  const double e2 = params_.ballRestitution * params_.ballRestitution;
  int touched = 0;
  for (int step = 0; step < kMaxClusterSteps; ++step) {
    for (Contact& c : contacts) c.delta += dot(v[c.a] - v[c.b], c.n) * dt;
    bool pushing = false;
    for (Contact& c : contacts) {
      if (!(c.delta > c.set)) continue;
      double force;
      if (c.delta >= c.peak) {
        c.peak = c.delta;
        c.set = c.peak * (1 - e2);
        force = kappa * c.delta * std::sqrt(c.delta);
      } else {
        const double q = (c.delta - c.set) / (c.peak - c.set);
        force = kappa * c.peak * std::sqrt(c.peak) * q * std::sqrt(q);
      }
      if (!(force > 0)) continue;
      pushing = true;
      const Vec3 n = lift(c.n);
      if (c.order < 0) {
        c.order = touched++;
        c.firstSpeed = dot(v[c.a] - v[c.b], c.n);
        const Vec3 u0 = (lift(v[c.a]) + cross(w[c.a], R * n)) - (lift(v[c.b]) + cross(w[c.b], (-R) * n));
        const double slip0 = norm(u0 - dot(u0, n) * n);
        c.mu = params_.ballFrictionA + params_.ballFrictionB * expNeg(-params_.ballFrictionC * slip0);
      }
      const double jn = force * dt;
      v[c.a] = v[c.a] - jn * c.n;
      v[c.b] = v[c.b] + jn * c.n;
      const Vec3 u = (lift(v[c.a]) + cross(w[c.a], R * n)) - (lift(v[c.b]) + cross(w[c.b], (-R) * n));
      const Vec3 ut = u - dot(u, n) * n;
      const double slip = norm(ut);
      if (slip > kSlipEps) {
        const double limit = slip / 7;
        const double mag = c.mu * jn < limit ? c.mu * jn : limit;
        const Vec3 f = (-mag / slip) * ut;
        v[c.a] = v[c.a] + flat(f);
        v[c.b] = v[c.b] - flat(f);
        const Vec3 dw = (5 / (2 * R)) * cross(n, f);
        w[c.a] = w[c.a] + dw;
        w[c.b] = w[c.b] + dw;
      }
    }
    if (pushing) continue;
    // Nothing pushes: done unless a contact closes again within the wait.
    bool closing = false;
    for (const Contact& c : contacts) {
      const double rate = dot(v[c.a] - v[c.b], c.n);
      const double start = c.order >= 0 ? c.set : 0;
      if (rate > 0 && start - c.delta < rate * wait) closing = true;
    }
    if (!closing) break;
  }
  // Balls left touching leave parting at kMinParting at least, as after a
  // single contact.
  for (const Contact& c : contacts) {
    if (c.order < 0 || c.gap > 1e-9) continue;
    const double parting = dot(v[c.b] - v[c.a], c.n);
    if (parting < kMinParting) {
      const double half = 0.5 * (kMinParting - parting);
      v[c.a] = v[c.a] - half * c.n;
      v[c.b] = v[c.b] + half * c.n;
    }
  }
  std::vector<const Contact*> first;
  for (const Contact& c : contacts)
    if (c.order >= 0) first.push_back(&c);
  for (std::size_t k = 1; k < first.size(); ++k)
    for (std::size_t q = k; q > 0 && first[q]->order < first[q - 1]->order; --q) std::swap(first[q], first[q - 1]);
  for (const Contact* c : first)
    events_.push_back({SimEventKind::BallBall, now_, cluster[c->a], cluster[c->b], c->firstSpeed});
  for (std::size_t k = 0; k < m; ++k) setMotion(cluster[k], r[k], v[k], w[k]);
  for (std::size_t k = 0; k < m; ++k) repredict(cluster[k]);
}

// The cushion meets the ball at its nose, above the centre: the contact
// point is p = R(−n cos θ + z sin θ) and the push acts along N = −p / R, so
// it also presses the ball into the cloth. The push is followed in small
// steps of its impulse: friction at the nose and at the cloth acts against
// each point's slip as it is then, so a slip that runs out or turns round
// part way through the contact (side spin against the ball's run along the
// rail, top or back spin) is followed rather than taken at its start. The
// compression ends when the nose stops closing; the restitution then
// returns e² of the work it took.
void Simulator::cushionHit(int i, Vec2 normal, int cushion) {
  const BallNow s = evaluate(balls_[i], now_);
  const double R = params_.ballRadius;
  const Vec3 n = lift(normal);
  Vec3 v = lift(s.velocity);
  const double vn = dot(v, n);
  if (!(vn < 0)) {
    predictBall(i);
    return;
  }
  double e = params_.cushionRestitution - params_.cushionRestitutionSlope * -vn;
  if (e < params_.cushionRestitutionMin) e = params_.cushionRestitutionMin;
  const double sinT = params_.cushionNose - 1;
  const double cosT = std::sqrt(1 - sinT * sinT);
  const Vec3 p = R * Vec3{-n.x * cosT, -n.y * cosT, sinT};
  const Vec3 N = (-1 / R) * p;
  const Vec3 c{0, 0, -R};
  Vec3 w = s.spin;
  // The compression takes about −vn / cos θ of impulse (per unit mass).
  const double dP = -vn / (cosT * kCushionSteps);
  const double muI = params_.cushionFriction, muC = params_.slideFriction * sinT;
  // The friction impulse on one point's slip over a step of push h: μ h,
  // at most what stops that slip. At the nose the rubber grips: below
  // `grip` of slip it shears with the ball rather than sliding, and the
  // friction grows with the slip up to its full value.
  const double grip = params_.cushionGripSlip;
  auto friction = [](Vec3 slip, double mu, double h) {
    const double size = norm(slip);
    if (!(size > kSlipEps)) return Vec3{};
    const double limit = 2 * size / 7;
    return (-(mu * h < limit ? mu * h : limit) / size) * slip;
  };
  // The change of velocity and spin over a push h, at the rates of (v0, w0).
  auto push = [&](Vec3 v0, Vec3 w0, double h, Vec3& dv, Vec3& dw) {
    const Vec3 uI = v0 + cross(w0, p);
    const Vec3 slipI = uI - dot(uI, N) * N;
    const double sI = norm(slipI);
    const Vec3 fI = friction(slipI, sI < grip ? muI * sI / grip : muI, h);
    Vec3 uC = v0 + cross(w0, c);
    uC.z = 0;
    const Vec3 fC = friction(uC, muC, h);
    dv = h * N + fI + fC;
    dv.z = 0;  // the cloth holds the ball down
    dw = (5 / (2 * R * R)) * (cross(p, fI) + cross(c, fC));
  };
  // Midpoint steps; the work of the push on the closing speed at the middle
  // of each step.
  double compression = 0, restitution = 0;
  bool restoring = false;
  for (int step = 0; step < 4 * kCushionSteps; ++step) {
    const double closing = dot(v + cross(w, p), N);
    restoring = restoring || !(closing < 0);
    if (restoring && !(restitution < e * e * compression)) break;
    // The last step of each phase ends about where the phase does: the
    // closing speed grows by about cos² θ per unit of push.
    double h = dP;
    const double rate = cosT * cosT;
    if (restoring) {
      const double left = e * e * compression - restitution;
      if ((closing + 0.5 * rate * h) * h > left) h = 2 * left / (closing + std::sqrt(closing * closing + 2 * rate * left));
    } else if (-closing < rate * h) {
      h = -closing / rate;
    }
    Vec3 dv, dw;
    push(v, w, 0.5 * h, dv, dw);
    const Vec3 vm = v + dv, wm = w + dw;
    const double mid = dot(vm + cross(wm, p), N);
    if (restoring)
      restitution += mid * h;
    else
      compression -= mid * h;
    push(vm, wm, h, dv, dw);
    v = v + dv;
    w = w + dw;
  }
  Vec3 nv = v;
  const double parting = dot(nv, n);
  if (parting < kMinParting) nv = nv + (kMinParting - parting) * n;
  Vec3 nw = w;
  if (dot(nv, n) < params_.cushionGripSpeed) {
    // The cloth slip's part across the rail goes: no sliding back into it.
    const Vec2 slipCloth{nv.x - R * nw.y, nv.y + R * nw.x};
    const double across = slipCloth.x * n.x + slipCloth.y * n.y;
    nw.x -= across * n.y / R;
    nw.y += across * n.x / R;
  }
  events_.push_back({SimEventKind::Cushion, now_, i, cushion, -vn});
  setMotion(i, s.position, flat(nv), nw);
  repredict(i);
}

void Simulator::drop(int i, int pocketSlot) {
  const BallNow s = evaluate(balls_[i], now_);
  const Pocket& p = layout_.pockets[static_cast<std::size_t>(pocketSlot)];
  events_.push_back({SimEventKind::Pocket, now_, i, p.index, norm(s.velocity)});
  remove(i);
}

void Simulator::stopAll() {
  for (int i = 0; i < ballCount(); ++i) {
    if (!balls_[i].onTable) continue;
    const BallNow s = evaluate(balls_[i], now_);
    setMotion(i, s.position, {}, {});
  }
  for (int i = 0; i < ballCount(); ++i) repredict(i);
}

void Simulator::advanceTo(double time) {
  Prediction p;
  while (nextEvent(p) && p.time <= time) {
    if (++shotEvents_ > params_.maxEventsPerShot) {
      now_ = p.time;
      std::fprintf(stderr, "pro table: no rest after %d events at t = %.3f s; every ball stopped where it is\n",
                   params_.maxEventsPerShot, now_);
      ++stalled_;
      stopAll();
      shotEvents_ = 0;
      break;
    }
    handle(p);
  }
  if (time > now_) now_ = time;
}

void Simulator::runToRest() {
  Prediction p;
  while (nextEvent(p)) {
    if (++shotEvents_ > params_.maxEventsPerShot) {
      now_ = p.time;
      std::fprintf(stderr, "pro table: no rest after %d events at t = %.3f s; every ball stopped where it is\n",
                   params_.maxEventsPerShot, now_);
      ++stalled_;
      stopAll();
      shotEvents_ = 0;
      return;
    }
    handle(p);
  }
}

double Simulator::nextEventTime() const {
  Prediction p;
  return nextEvent(p) ? p.time : kNever;
}

bool Simulator::moving() const {
  for (const Ball& b : balls_)
    if (b.onTable && (b.motion == Motion::Sliding || b.motion == Motion::Rolling)) return true;
  return false;
}

bool Simulator::atRest() const {
  for (const Ball& b : balls_)
    if (b.onTable && b.motion != Motion::Stationary) return false;
  return true;
}

std::vector<SimEvent> Simulator::takeEvents() {
  std::vector<SimEvent> out;
  out.swap(events_);
  return out;
}

}  // namespace game::table::pro

namespace game::table::pro {

CueHit cueHit(Vec2 d, double speed, double offsetX, double offsetY, double R) {
  CueHit out;
  const double r = std::sqrt(offsetX * offsetX + offsetY * offsetY);
  if (r > 1) {
    out.miscue = true;
    offsetX = offsetX / r;
    offsetY = offsetY / r;
  }
  const double a = offsetX * kMiscueLimit * R, b = offsetY * kMiscueLimit * R;
  const double k = 5 * speed / (2 * R * R);
  out.velocity = speed * d;
  out.spin = {-b * d.y * k, b * d.x * k, a * k};
  return out;
}

}  // namespace game::table::pro
