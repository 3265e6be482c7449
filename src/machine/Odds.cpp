#include "machine/Odds.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "catalogue/bonus.h"
#include "catalogue/machines.h"
#include "machine/Evaluator.h"
#include "machine/OutcomeDraw.h"
#include "machine/PayTable.h"

namespace vm {

namespace {

__int128 gcd(__int128 a, __int128 b) {
  if (a < 0) a = -a;
  while (b) {
    __int128 t = a % b;
    a = b;
    b = t;
  }
  return a ? a : 1;
}

Fraction make(__int128 n, __int128 d) {
  if (d < 0) n = -n, d = -d;
  const __int128 g = gcd(n, d);
  return {n / g, d / g};
}
Fraction operator+(Fraction a, Fraction b) {
  const __int128 g = gcd(a.den, b.den);
  return make(a.num * (b.den / g) + b.num * (a.den / g), a.den / g * b.den);
}
Fraction operator*(Fraction a, Fraction b) {
  const __int128 g1 = gcd(a.num, b.den), g2 = gcd(b.num, a.den);
  return make((a.num / g1) * (b.num / g2), (a.den / g2) * (b.den / g1));
}
Fraction whole(std::int64_t v) { return {v, 1}; }

// A stop and its chance.
struct Weighted {
  double stop;
  Fraction p;
};

// The uniform half-step draw over a span: the two ends half as likely as each inner value.
std::vector<Weighted> uniformStops(double span, Fraction weight) {
  std::vector<Weighted> out;
  const int steps = static_cast<int>(2 * span);
  for (int k = 0; k <= steps; ++k) {
    const bool end = k == 0 || k == steps;
    out.push_back({k * 0.5, weight * make(end ? 1 : 2, 4 * static_cast<__int128>(span))});
  }
  return out;
}

// One reel's stop when the spin is not forced onto it.
std::vector<Weighted> freeStops(const catalogue::MachineTable& t) {
  if (t.shortSpan <= 0) return uniformStops(t.topStop, whole(1));
  const Fraction shortShare = make(static_cast<__int128>(t.shortSpanPercent), 100);
  const Fraction longShare = make(100 - static_cast<__int128>(t.shortSpanPercent), 100);
  std::vector<Weighted> a = uniformStops(t.shortSpan, shortShare), b = uniformStops(t.topStop, longShare);
  for (const Weighted& w : b) {
    bool merged = false;
    for (Weighted& v : a)
      if (v.stop == w.stop) {
        v.p = v.p + w.p;
        merged = true;
      }
    if (!merged) a.push_back(w);
  }
  return a;
}

// The chance of each force number 0..100: round(100 r) with halves up, so 0 and 100 are half as likely.
Fraction forceChance(int v) { return make(v == 0 || v == 100 ? 1 : 2, 200); }

}  // namespace

std::string Fraction::text() const {
  auto str = [](__int128 v) {
    if (v == 0) return std::string("0");
    std::string s;
    const bool neg = v < 0;
    if (neg) v = -v;
    while (v) {
      s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
      v /= 10;
    }
    return neg ? "-" + s : s;
  };
  return str(num) + "/" + str(den);
}

MachineOdds machineOdds(int machine) {
  const catalogue::MachineTable* t = catalogue::machineByNumber(machine);
  if (!t) throw std::out_of_range("no machine " + std::to_string(machine));
  // The spin is a mix of cases: not forced, or forced by one band of oddRandom. In each case the
  // reels are independent: a named reel takes its forced stop, the others their free draw.
  struct Case {
    Fraction p;
    std::array<double, 3> forced;
  };
  std::vector<Case> cases;
  Fraction forcedTotal;
  for (int win = 0; win < t->forceBelow && win <= 100; ++win) forcedTotal = forcedTotal + forceChance(win);
  Fraction unbanded = make(1, 1);  // not forced at all, or forced by an oddRandom in no band (100)
  for (std::size_t b = 0; b < t->forceCount; ++b) {
    const auto& band = t->force[b];
    Fraction inBand;
    for (int o = band.lo; o <= band.hi && o <= 100; ++o) inBand = inBand + forceChance(o);
    const Fraction p = forcedTotal * inBand;
    unbanded = unbanded + Fraction{-p.num, p.den};
    cases.push_back({p, band.stop});
  }
  cases.push_back({unbanded, {catalogue::kNotForced, catalogue::kNotForced, catalogue::kNotForced}});

  const std::vector<Weighted> free = freeStops(*t);
  const WheelPays wheelPay = wheelPays();
  const Fraction wheelMean = make(wheelPay.meanNum, wheelPay.meanDen);
  const auto segments = static_cast<__int128>(catalogue::spinWinArray.size());
  Fraction wheelSquare;
  for (int prize : catalogue::spinWinArray) wheelSquare = wheelSquare + make(prize * prize, segments);

  MachineOdds odds;
  odds.machine = machine;
  for (const Case& c : cases) {
    std::array<std::vector<Weighted>, 3> reels;
    for (int r = 0; r < 3; ++r)
      reels[static_cast<std::size_t>(r)] =
          c.forced[static_cast<std::size_t>(r)] == catalogue::kNotForced
              ? free
              : std::vector<Weighted>{{c.forced[static_cast<std::size_t>(r)], whole(1)}};
    for (const Weighted& a : reels[0])
      for (const Weighted& b : reels[1])
        for (const Weighted& d : reels[2]) {
          const Fraction p = c.p * a.p * b.p * d.p;
          std::array<double, 3> stops{a.stop, b.stop, d.stop};
          if (t->nudges) stops = nudgeStops(stops).stops;
          const std::int64_t m = evaluate(machine, stops[0], stops[1], stops[2]).multiple;
          const bool wheel = stops[2] == t->wheelStop;
          odds.baseReturn = odds.baseReturn + p * whole(m);
          if (m > 0) odds.hitRate = odds.hitRate + p;
          if (m > odds.largestMultiple) odds.largestMultiple = m;
          // (m + W)^2 with W the wheel's prize: m^2 + 2 m E[W] + E[W^2] when the wheel opens.
          Fraction square = whole(m * m);
          if (wheel) {
            odds.wheelChance = odds.wheelChance + p;
            square = square + whole(2 * m) * wheelMean + wheelSquare;
          }
          odds.meanSquare = odds.meanSquare + p * square;
        }
  }
  odds.returnWithWheel = odds.baseReturn + odds.wheelChance * wheelMean;
  const double mean = odds.returnWithWheel.value();
  odds.stdDev = std::sqrt(odds.meanSquare.value() - mean * mean);
  return odds;
}

}  // namespace vm
