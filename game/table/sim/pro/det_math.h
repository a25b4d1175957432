#pragma once
// The few functions beyond + − × ÷ and sqrt that the Pro table needs, written
// from those operations only, so that every platform (a WebAssembly build
// included) computes the same bits. The C library's sin, cos and exp may
// differ in the last bit between platforms.

namespace game::table::pro {

// Sine and cosine of an angle in degrees; exact at multiples of 90.
double sinDeg(double degrees);
double cosDeg(double degrees);
// e^x for x <= 0 (0 below −700).
double expNeg(double x);

}  // namespace game::table::pro
