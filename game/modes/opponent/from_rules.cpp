#include "game/modes/opponent/from_rules.h"

namespace opponent {

namespace {

Group fromRules(rules::Group g) {
    switch (g) {
        case rules::Group::Solid: return Group::Solid;
        case rules::Group::Stripe: return Group::Stripe;
        case rules::Group::None: break;
    }
    return Group::None;
}

}  // namespace

RulesView viewOf(const rules::EightBallState& s, rules::Player side) {
    RulesView v;
    v.game = Game::EightBall;
    v.group = fromRules(s.groupOf(side));
    v.ownDown = s.pottedOf(side);
    v.otherDown = s.pottedOf(rules::opponent(side));
    return v;
}

RulesView viewOf(const rules::NineBallState& s, rules::Player) {
    RulesView v;
    v.game = Game::NineBall;
    v.target = s.targetBall;
    v.anyDown = s.userPotted + s.botPotted > 0;
    return v;
}

}  // namespace opponent
