#pragma once
// The table as a simulation: it owns a physics world with the cushions,
// pockets, balls and aim sensors, strikes, steps 1/60 s at a time and reports
// what happened as events. No drawing and no clock of its own: time passes
// only through step(), so the same calls give the same table bit for bit.
//
//   table::Table t(table::makeTableGeometry(568, 320));
//   t.setUp(table::TableSetup::eightBall());
//   t.strike(0, 1.0, 0);                 // cue angle, slider power, strike point
//   while (!t.shotOver()) { t.step(); for (auto& e : t.events()) ...; }
//
// A pause (setPaused) freezes the world, the fades and the rest watch alike.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/physics/world.h"
#include "game/table/sim/bodies.h"
#include "game/table/sim/events.h"
#include "game/table/sim/geometry.h"
#include "game/table/sim/placement.h"
#include "game/table/sim/rack.h"
#include "game/table/sim/rest_watch.h"
#include "game/table/sim/strike.h"

namespace table {

enum class RackKind { EightBall, NineBall, Level, Empty };

// Definition of a frame, with the defaults of the eight-ball table.
struct TableSetup {
    RackKind rack = RackKind::EightBall;
    LevelLayout level;                          // RackKind::Level only
    std::vector<BallSpot> spots;                // RackKind::Empty: any balls the caller wants
    std::optional<Point> cueBall;               // overrides the start spot (content units)
    CushionMaterial cushion = CushionMaterial::eightBall();
    BallMaterial ball;
    double strikeArmExtra = kStrikeArmExtra;    // 4 on the arcade table
    // Every pocket contact of the cue ball resets its drift to (1, 1); the
    // arcade table does that at the first contact only.
    bool repeatCuePocket = true;
    // The drift a sinking object ball rolls on with, and the spin a pocketed
    // cue ball gets; the online table uses (5, 5) and none.
    Point sinkDrift{1, 1};
    double cuePocketSpin = 1;

    static TableSetup eightBall();
    static TableSetup nineBall();
    // Arcade level: its spots, its cue ball start, soft cushions, arm 4.
    static TableSetup arcade(LevelLayout level);
    // Practice with 15 or 9 balls: that rack with soft cushions.
    static TableSetup practice(int balls);
};

struct TableOptions {
    // The table sinks an object ball at its first pocket contact. A scene
    // whose rules decide that (the SinkBall effect) turns this off and calls
    // sinkBall itself.
    bool sinkOnPocket = true;
};

struct BallState {
    int index = kCueBall;   // 0: the cue ball, else the ball's number
    std::string name;       // "cueBall", "solid", "eightBall", "stripe" or "ball"
    Point position;         // content units
    Point velocity;         // content units per second
    double angle = 0;       // degrees clockwise
    double angularVelocity = 0;  // degrees per second, clockwise
    bool active = true;     // in the world (false: sunk, or the cue ball in hand)
    bool awake = true;
    bool hasTouched = false;  // sunk (object ball) or pocketed (cue ball, arcade)
    bool fading = false;    // between sinkBall and the end of its fade
};

// What a ray met, by the table's own kinds.
enum class HitKind { Nothing, Cushion, Pocket, CueBall, ObjectBall, AimSensor };

struct RayResult {
    HitKind kind = HitKind::Nothing;
    int index = 0;     // pocket or ball number; for an aim sensor the ball it belongs to
    Point point;       // content units
    Point normal;      // unit, out of the shape that was hit
    Point direction;   // unit direction of the ray
};

// The aim path hint for one frame.
struct AimPath {
    bool hit = false;         // false: nothing within CUE_PATH_LEN, draw nothing
    Point from;               // the cue ball's centre
    Point to;                 // the hit point: line end and dashed ball centre
    HitKind kind = HitKind::Nothing;
    int index = 0;
    bool bounce = false;      // no bounce line at a pocket
    Point bounceEnd;          // `to` + 32 units along the reflected direction
};

inline constexpr double kBounceLineLength = 32;

class Table {
public:
    explicit Table(TableGeometry geometry, TableOptions options = {});
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const TableGeometry& geometry() const { return geometry_; }
    const TableSetup& setup() const { return setup_; }

    // A new frame: a fresh world (scale 60, gravity 0), the cue ball at its
    // spot, the rack, the cushion and pocket bodies, the aim sensors on the
    // racked balls. Earlier events, fades, the rest watch and the ball in
    // hand are dropped; the frame counter restarts at 0.
    void setUp(const TableSetup& setup);
    // Destroys the cue ball and the object balls (and their aim sensors).
    void removeBalls();

    // The user's strike: plans it (strike.h) and, unless the power cancels
    // it, applies the force to the cue ball for the next step, hides the aim
    // sensors and starts the rest watch. The plan tells the scene about the
    // burst. Refused (returns a plan with strikes false) while the cue ball
    // is in hand or missing.
    StrikePlan strike(double cueAngle, double power, double xOffsetPercent);
    // A strike with a ready force through the cue ball's centre (the bot);
    // newtons.
    bool strikeWithForce(Point forceNewtons);
    // A strike with a force at a point given relative to the cue ball's
    // centre (content units): the online shot's "xForce", "yForce", "ctX",
    // "ctY". The turn comes from the lever arm across the force, as the
    // force at that point would give. Both devices of an online frame strike
    // through this, so the watcher's replay is the striker's shot bit for bit.
    bool strikeAt(Point forceNewtons, Point offsetFromCentre);
    // Applies a plan made elsewhere (the same plan gives the same shot).
    bool applyStrike(const StrikePlan& plan);

    // One 1/60 s frame: fades and the rest watch advance, the world steps
    // once, its contacts become events. Does nothing while paused.
    void step();
    // Events since the last call, in order.
    TableEvents events();
    std::int64_t frame() const { return frame_; }
    double nowMs() const;

    void setPaused(bool paused);
    bool paused() const { return paused_; }

    // No object ball and not the cue ball awake (inactive bodies count as asleep).
    bool allAsleep() const;
    // The rest watch of the last strike is still running.
    bool shotOver() const { return !restWatch_.running(); }
    const RestWatch& restWatch() const { return restWatch_; }
    void cancelRestWatch() { restWatch_.cancel(); }

    // The cue ball first, then the object balls in creation order.
    std::vector<BallState> balls() const;
    std::optional<BallState> ball(int index) const;
    // The object balls the cue ball touched since the last strike, in order.
    const std::vector<int>& hits() const { return hits_; }

    // FNV-1a over every ball's exact position, angle and velocities and its
    // flags: equal hashes mean the same table.
    std::uint64_t stateHash() const;

    // Takes a pocketed object ball off the table: returns its speed as it
    // entered, sets hasTouched, its velocity to (1, 1) and starts the fade;
    // when that ends the body is deactivated and put to sleep. Again on a
    // sunk ball: nothing, returns its current speed.
    double sinkBall(int index);

    // Aim sensors: off the table at (−2 _W, −2 _H), or onto every ball whose
    // body is still active.
    void hideAimSensors();
    void placeAimSensors();
    // Destroys every aim sensor (the scene is hidden); setUp makes new ones.
    void removeAimSensors();
    bool aimSensorsHidden() const { return sensorsHidden_; }

    // Ray query: the first body met, sensors included; none that contains `from`.
    RayResult rayCast(Point from, Point to) const;
    // The aim hint from the cue ball towards cueAngle + 180, CUE_PATH_LEN long.
    AimPath aimPath(double cueAngle) const;

    // Cue ball in hand. start: the cue ball leaves the world where it is.
    // move: one joystick frame (placement.h). canPlace: no object ball's box
    // overlaps the place rectangle. confirm: back into the world when the
    // spot is free; returns whether it was.
    void startBallInHand();
    void moveCueBall(std::optional<double> dx, std::optional<double> dy);
    bool canPlace() const;
    bool confirmPlacement();
    // The bot's ball in hand ends at a spot it chose by its own distance
    // test: back into the world there whatever the place rectangle says.
    void releaseCueBallAt(Point at);
    bool isFindingPlace() const { return findingPlace_; }
    // Where the ball in hand (and the free-ball marker) stands: whole units
    // after a joystick move, unlike the body's float position.
    Point handPosition() const { return placing_; }
    Rect placeRect() const;

    // Puts the cue ball at a spot, at rest (a foul's respot, the bot's
    // placement, the online placement). It stays in hand if it was.
    void placeCueBall(Point at);
    // The respot after a foul: the start spot, hasTouched cleared.
    void respotCueBall() { placeCueBall(geometry_.cueStart); cue_.hasTouched = false; }
    // Moves a ball to a position at rest (an online position update).
    void setBallPosition(int index, Point at);
    // Puts an object ball back in play or takes it out at once, without a
    // fade (an online position update): active = inPlay, hasTouched = !inPlay.
    void setBallInPlay(int index, bool inPlay);

    engine::physics::World& world() { return *world_; }
    const engine::physics::World& world() const { return *world_; }

private:
    struct Ball {
        int index = 0;
        std::string name;
        engine::physics::Body* body = nullptr;
        engine::physics::Body* sensor = nullptr;  // object balls only
        bool hasTouched = false;
        bool fading = false;
        double fadeLeftMs = 0;
    };
    enum class Role { CueBall, ObjectBall, Cushion, Pocket, AimSensor };
    struct Ident {
        Role role;
        int index;  // ball or pocket number
    };

    Ball* findBall(int index);
    const Ball* findBall(int index) const;
    void onContact(const engine::physics::CollisionEvent& e);
    void placementTest();
    void push(TableEvent e);
    BallState stateOf(const Ball& b) const;

    TableGeometry geometry_;
    TableOptions options_;
    TableSetup setup_;
    std::unique_ptr<engine::physics::World> world_;
    Ball cue_;
    std::vector<Ball> objectBalls_;
    std::unordered_map<const engine::physics::Body*, Ident> idents_;
    TableEvents events_;
    std::vector<int> hits_;
    RestWatch restWatch_;
    std::int64_t frame_ = 0;
    bool paused_ = false;
    bool sensorsHidden_ = false;
    bool findingPlace_ = false;
    bool canPlace_ = true;
    Point placing_;
};

}  // namespace table
