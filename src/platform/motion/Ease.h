#pragma once
// Eases map the progress of a tween (0..1) to the progress of its value. Quadratic out is the default.
#include <functional>

namespace vm {

using Ease = double (*)(double);

namespace ease {
double linear(double t);
double quadOut(double t);
double quintOut(double t);  // 1 - (1 - t)^5
double backOut(double t);   // overshoot 1.70158
double bounceOut(double t);
// Back out with any overshoot s: 1 + (s + 1)(t - 1)^3 + s (t - 1)^2.
double backOutWith(double s, double t);
// The wheel's gentler settle: back out with overshoot 0.3.
double backOutWheel(double t);
}  // namespace ease

}  // namespace vm
