#include "platform/rspl/kaiser.h"

#include <cmath>
#include <numbers>

namespace rspl {
namespace {

// Modified Bessel function of the first kind, order 0 (power series; converges
// quickly for the window's arguments, which stay below ~20).
double bessel_i0(double x) {
    const double q = x * x * 0.25;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
        term *= q / (double(k) * double(k));
        sum += term;
    }
    return sum;
}

} // namespace

double windowed_sinc(double t, double cutoff, double half_len, double beta) {
    const double u = t / half_len;
    if (!(u > -1.0 && u < 1.0)) {
        return 0.0;
    }
    const double x = 2.0 * cutoff * t;
    const double sinc = (x == 0.0) ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double win = bessel_i0(beta * std::sqrt(1.0 - u * u)) / bessel_i0(beta);
    return 2.0 * cutoff * sinc * win;
}

} // namespace rspl
