#pragma once

#include <cstdint>

namespace NTZR {

// Maps x linearly from [a, b] onto [c, d]: (x - a) / (b - a) * (d - c) + c.
// With clamp, x < a gives c and x > b gives d. a == b has no defined map and
// gives what the division gives (an infinity or NaN).
double Remap(double x, double a, double b, double c, double d, bool clamp);

// The line y = slope * x + intercept through (x0, y0) and (x1, y1). x0 == x1
// has no such line and gives what the division gives (an infinity or NaN).
void LinearCoefficients(double x0, double x1, double y0, double y1, double& slope,
                        double& intercept);

// Packs four channels into one word: r in bits 0-7, g in 8-15, b in 16-23 and
// a in 24-31; only the low 8 bits of each argument are used.
std::uint32_t PackRGBA(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a);

// Rounds half away from zero: 2.5 gives 3, -2.5 gives -3, -0.4 gives 0 (never
// -0). The result is x > 0 ? trunc(x + 0.5) : trunc(x - 0.5), kept exact for
// every finite double; infinities and NaN come back unchanged.
double Round(double x);

// Solves a*x + b*y = c, d*x + e*y = f by Cramer's rule. When the determinant
// a*e - b*d is exactly 0 there is no unique solution: x and y are set to 0 and
// the result is false. Otherwise true.
bool Solve2x2(double a, double b, double c, double d, double e, double f, double& x, double& y);

// Inverts the 4x4 matrix m into out by cofactor expansion. The storage order
// does not matter (row- or column-major), since the inverse of a transpose is
// the transpose of the inverse. When the determinant is exactly 0 the result is
// false and out is left untouched. m and out may be the same array.
bool InvertMatrix4x4(const double m[16], double out[16]);

}  // namespace NTZR
