#pragma once
// Event times: the first moment a distance function, a polynomial in time,
// falls to zero. Robust by construction rather than by a closed formula: the
// polynomial is split at its turning points (found the same way from its
// derivative, down to a quadratic) into monotone pieces, and the first piece
// that crosses from above zero to at or below it is narrowed by a
// safeguarded Newton search. Only + − × ÷ and sqrt.

namespace game::table::pro {

inline constexpr double kNever = 1e300;

// f(t) = c[0] + c[1] t + c[2] t² + c[3] t³ + c[4] t⁴ on [0, horizon].
// Returns the first t where f goes from > 0 to <= 0, or 0 when f(0) <= 0
// and f is falling there (a contact that is already due), else kNever.
double firstCrossing(const double c[5], double horizon);

// Real roots of a t² + b t + c in ascending order; returns their number.
int quadraticRoots(double a, double b, double c, double out[2]);

}  // namespace game::table::pro
