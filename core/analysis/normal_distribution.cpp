#include "core/analysis/normal_distribution.hpp"

#include <cmath>
#include <limits>

// The distribution function uses W. J. Cody's rational Chebyshev approximations (the
// coefficient sets of his ANORM routine); the inverse is M. J. Wichura's PPND16 (AS 241).

namespace morvantix::analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInvSqrt2Pi = 0.398942280401432677939946059934;
constexpr double kSqrt32 = 5.656854249492380195206754896838;
constexpr double kCentralLimit = 0.67448975;
constexpr double kTinyArgument = 1.1102230246251565e-16;  // 2^-53

constexpr double kA[5] = {2.2352520354606839287, 161.02823106855587881, 1067.6894854603709582, 18154.981253343561249,
                          0.065682337918207449113};
constexpr double kB[4] = {47.20258190468824187, 976.09855173777669322, 10260.932208618978205, 45507.789335026729956};
constexpr double kC[9] = {0.39894151208813466764, 8.8831497943883759412, 93.506656132177855979,
                          597.27027639480026226,  2494.5375852903726711, 6848.1904505362823326,
                          11602.651437647350124,  9842.7148383839780218, 1.0765576773720192317e-8};
constexpr double kD[8] = {22.266688044328115691, 235.38790178262499861, 1519.377599407554805,  6485.558298266760755,
                          18615.571640885098091, 34900.952721145977266, 38912.003286093271411, 19685.429676859990727};
constexpr double kP[6] = {0.21589853405795699,     0.1274011611602473639, 0.022235277870649807,
                          0.001421619193227893466, 2.9112874951168792e-5, 0.02307344176494017303};
constexpr double kQ[5] = {1.28426009614491121, 0.468238212480865118, 0.0659881378689285515, 0.00378239633202758244,
                          7.29751555083966205e-5};

// exp(-z^2 / 2) in two factors, exact in the first, for accuracy far out in the tail.
double split_gaussian(double z) {
  const double t = std::trunc(z * 16) / 16;
  const double del = (z - t) * (z + t);
  return std::exp(-t * t * 0.5) * std::exp(-del * 0.5);
}

}  // namespace

std::pair<double, double> tests::normal_cdf(double x) {
  if (std::isnan(x)) return {kNaN, kNaN};
  if (std::isinf(x)) return x > 0 ? std::pair{1.0, 0.0} : std::pair{0.0, 1.0};
  const double y = std::abs(x);
  if (y <= kCentralLimit) {
    const double xsq = y > kTinyArgument ? x * x : 0.0;
    double num = kA[4] * xsq;
    double den = xsq;
    for (int i = 0; i < 3; ++i) {
      num = (num + kA[i]) * xsq;
      den = (den + kB[i]) * xsq;
    }
    const double r = x * (num + kA[3]) / (den + kB[3]);
    return {0.5 + r, 0.5 - r};
  }
  double tail;
  if (y <= kSqrt32) {
    double num = kC[8] * y;
    double den = y;
    for (int i = 0; i < 7; ++i) {
      num = (num + kC[i]) * y;
      den = (den + kD[i]) * y;
    }
    tail = (num + kC[7]) / (den + kD[7]) * split_gaussian(y);
  } else {
    const double z = 1 / (x * x);
    double num = kP[5] * z;
    double den = z;
    for (int i = 0; i < 4; ++i) {
      num = (num + kP[i]) * z;
      den = (den + kQ[i]) * z;
    }
    const double r = z * (num + kP[4]) / (den + kQ[4]);
    tail = (kInvSqrt2Pi - r) / y * split_gaussian(x);
  }
  return x > 0 ? std::pair{1 - tail, tail} : std::pair{tail, 1 - tail};
}

double normality::inverse_normal(double p) {
  if (std::isnan(p) || p < 0 || p > 1) return kNaN;
  if (p == 0) return -std::numeric_limits<double>::infinity();
  if (p == 1) return std::numeric_limits<double>::infinity();
  const double q = p - 0.5;
  if (std::abs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q *
           (((((((r * 2509.0809287301226727 + 33430.575583588128105) * r + 67265.770927008700853) * r +
                45921.953931549871457) *
                   r +
               13731.693765509461125) *
                  r +
              1971.5909503065514427) *
                 r +
             133.14166789178437745) *
                r +
            3.387132872796366608) /
           (((((((r * 5226.495278852545925 + 28729.085735721942674) * r + 39307.89580009271061) * r +
                21213.794301586595867) *
                   r +
               5394.1960214247511077) *
                  r +
              687.1870074920579083) *
                 r +
             42.313330701600911252) *
                r +
            1.0);
  }
  double r = std::sqrt(-std::log(q < 0 ? p : 1 - p));
  double z;
  if (r <= 5) {
    r -= 1.6;
    z = (((((((r * 7.7454501427834140764e-4 + 0.0227238449892691845833) * r + 0.24178072517745061177) * r +
             1.27045825245236838258) *
                r +
            3.64784832476320460504) *
               r +
           5.7694972214606914055) *
              r +
          4.6303378461565452959) *
             r +
         1.42343711074968357734) /
        (((((((r * 1.05075007164441684324e-9 + 5.475938084995344946e-4) * r + 0.0151986665636164571966) * r +
             0.14810397642748007459) *
                r +
            0.68976733498510000455) *
               r +
           1.6763848301838038494) *
              r +
          2.05319162663775882187) *
             r +
         1.0);
  } else {
    r -= 5;
    z = (((((((r * 2.01033439929228813265e-7 + 2.71155556874348757815e-5) * r + 0.0012426609473880784386) * r +
             0.026532189526576123093) *
                r +
            0.29656057182850489123) *
               r +
           1.7848265399172913358) *
              r +
          5.4637849111641143699) *
             r +
         6.6579046435011037772) /
        (((((((r * 2.04426310338993978564e-15 + 1.4215117583164458887e-7) * r + 1.8463183175100546818e-5) * r +
             7.868691311456132591e-4) *
                r +
            0.0148753612908506148525) *
               r +
           0.13692988092273580531) *
              r +
          0.59983220655588793769) *
             r +
         1.0);
  }
  return q < 0 ? -z : z;
}

}  // namespace morvantix::analysis
