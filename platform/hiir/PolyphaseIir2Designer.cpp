#include "platform/hiir/PolyphaseIir2Designer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Elliptic half-band design after Valenzuela and Constantinides: the
// zeros of the elliptic rational function follow from Jacobi theta series
// in the nome q of the selectivity k, and each zero maps to one all-pass
// coefficient. For a half-band filter the pass- and stop-band ripples are
// tied, so the attenuation alone fixes the discrimination factor.

namespace hiir {

namespace {

constexpr double kMaxAttenuation = 300.0;
constexpr int kMaxSeriesTerms = 64;
constexpr double kSeriesEnd = 1e-30;
constexpr int kMaxAgmSteps = 64;

double agm(double a, double b) {
    for (int i = 0; i < kMaxAgmSteps && a - b > 4e-16 * a; ++i) {
        const double m = 0.5 * (a + b);
        b = std::sqrt(a * b);
        a = m;
    }
    return a;
}

} // namespace

bool PolyphaseIir2Designer::valid_args(double attenuation, double transition) {
    return std::isfinite(attenuation) && attenuation > 0.0 && attenuation <= kMaxAttenuation &&
           std::isfinite(transition) && transition > 0.0 && transition < 0.5;
}

PolyphaseIir2Designer::Proto PolyphaseIir2Designer::compute_proto(double transition) {
    const double t = std::tan((1.0 - 2.0 * transition) * std::numbers::pi / 4.0);
    const double k = t * t;
    // Nome q = exp(-pi K'(k) / K(k)), with both complete elliptic integrals
    // from arithmetic-geometric means: K(k) = pi / (2 agm(1, k')) and
    // K'(k) = pi / (2 agm(1, k)). The usual power series in the modulus
    // loses accuracy for narrow transition bands.
    const double kc = std::sqrt(1.0 - k * k);
    const double q = std::exp(-std::numbers::pi * agm(1.0, kc) / agm(1.0, k));
    return {k, q};
}

int PolyphaseIir2Designer::compute_order(double attenuation, double q) {
    // Discrimination factor of a half-band design: 1 / (10^(A/10) - 1).
    const double p = std::pow(10.0, -attenuation / 10.0);
    const double d = p / (1.0 - p);
    // The degree equation with the discrimination nome approximated by
    // (d / 4)^2 asks for q^order <= d^2 / 16.
    const double order_real = std::ceil(std::log(d * d / 16.0) / std::log(q));
    if (!(order_real < 2.0 * kMaxNbrCoefs + 2.0)) {
        return 2 * kMaxNbrCoefs + 3;
    }
    int order = std::max(static_cast<int>(order_real), 3);
    if ((order & 1) == 0) {
        ++order;
    }
    return order;
}

double PolyphaseIir2Designer::compute_coef(int index, double k, double q, int order) {
    const double pi = std::numbers::pi;
    const int c = index + 1;
    // Theta series for the c-th zero of the elliptic function; q < 0.62,
    // so the powers of q fall below double precision within a few terms.
    double num = 0.0;
    double sign = 1.0;
    for (int m = 0; m < kMaxSeriesTerms; ++m) {
        const double qp = std::pow(q, m * (m + 1.0));
        num += sign * qp * std::sin((2 * m + 1) * pi * c / order);
        if (qp < kSeriesEnd) {
            break;
        }
        sign = -sign;
    }
    double den = 0.0;
    sign = -1.0;
    for (int m = 1; m < kMaxSeriesTerms; ++m) {
        const double qp = std::pow(q, double(m) * m);
        den += sign * qp * std::cos(2.0 * m * pi * c / order);
        if (qp < kSeriesEnd) {
            break;
        }
        sign = -sign;
    }
    const double w = 2.0 * std::pow(q, 0.25) * num / (1.0 + 2.0 * den);
    const double ww = w * w;
    const double x = std::sqrt(std::max(0.0, (1.0 - ww * k) * (1.0 - ww / k))) / (1.0 + ww);
    return (1.0 - x) / (1.0 + x);
}

int PolyphaseIir2Designer::compute_nbr_coefs_from_proto(double attenuation, double transition) {
    if (!valid_args(attenuation, transition)) {
        return 0;
    }
    const Proto proto = compute_proto(transition);
    const int nbr_coefs = (compute_order(attenuation, proto.q) - 1) / 2;
    return nbr_coefs <= kMaxNbrCoefs ? nbr_coefs : 0;
}

int PolyphaseIir2Designer::compute_coefs(double coef_arr[], double attenuation, double transition) {
    const int nbr_coefs = compute_nbr_coefs_from_proto(attenuation, transition);
    if (nbr_coefs == 0) {
        return 0;
    }
    const Proto proto = compute_proto(transition);
    const int order = 2 * nbr_coefs + 1;
    for (int i = 0; i < nbr_coefs; ++i) {
        coef_arr[i] = compute_coef(i, proto.k, proto.q, order);
    }
    return nbr_coefs;
}

} // namespace hiir
