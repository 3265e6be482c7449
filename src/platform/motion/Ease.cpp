/*
 * Curves that map progress from 0 to 1 onto eased progress, each starting at 0 and ending at 1.
 */
#include "platform/motion/Ease.h"

namespace vm::ease {

double linear(double t) { return t; }
double quadOut(double t) { return 1 - (1 - t) * (1 - t); }
double quintOut(double t) {
  double u = 1 - t;
  return 1 - u * u * u * u * u;
}
// A larger s overshoots further: 1.70158 peaks near 1.1, 0.3 near 1.002.
double backOutWith(double s, double t) {
  double u = t - 1;
  return 1 + (s + 1) * u * u * u + s * u * u;
}
double backOut(double t) { return backOutWith(1.70158, t); }
double backOutWheel(double t) { return backOutWith(0.3, t); }
// Neighbouring arcs meet at 1, because n equals d squared.
double bounceOut(double t) {
  const double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

}  // namespace vm::ease
