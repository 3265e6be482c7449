#include "machine/InfoPopup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "catalogue/machines.h"
#include "machine/Evaluator.h"
#include "machine/Format.h"
#include "machine/Odds.h"
#include "machine/PayTable.h"
#include "machine/Spoken.h"

namespace vm {

// [SECTIONS]
//   Figures
//   Opening and closing
//   The pay table
//   The history
//   Inspection

// ---- Figures ------------------------------------------------------------------------------------

namespace {

// num / den rounded to a whole number, halves up (num, den > 0).
__int128 rounded(__int128 num, __int128 den) { return (2 * num + den) / (2 * den); }

std::string wholeText(__int128 v) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v > 0);
  return s;
}

// v tenths or hundredths as a decimal: decimals(31600, 2) is "316.00".
std::string decimals(__int128 v, int places) {
  __int128 unit = 1;
  for (int i = 0; i < places; ++i) unit *= 10;
  std::string frac = wholeText(v % unit);
  frac.insert(frac.begin(), static_cast<std::size_t>(places) - frac.size(), '0');
  return wholeText(v / unit) + "." + frac;
}

// The odds take a moment to work out; they never change while the game runs.
const MachineOdds& oddsOf(int machine) {
  static std::array<std::optional<MachineOdds>, 9> cache;
  auto& slot = cache[static_cast<std::size_t>(machine - 1)];
  if (!slot) slot = machineOdds(machine);
  return *slot;
}

}  // namespace

std::string percentText(__int128 num, __int128 den) {
  if (num <= 0 || den <= 0) return "0.00 %";
  return decimals(rounded(num * 10000, den), 2) + " %";
}

std::string oneInText(__int128 num, __int128 den) {
  if (num <= 0 || den <= 0) return "-";
  return decimals(rounded(den * 10, num), 1);
}

// ---- Opening and closing ------------------------------------------------------------------------

std::shared_ptr<InfoPopup> InfoPopup::create(const ArtLibrary& art, int machine, SpinHistory& history,
                                             std::function<void(const DisplayPtr&)> place) {
  return std::shared_ptr<InfoPopup>(new InfoPopup(art, machine, history, std::move(place)));
}

InfoPopup::InfoPopup(const ArtLibrary& art, int machine, SpinHistory& history,
                     std::function<void(const DisplayPtr&)> place)
    : art_(art), machine_(machine), records_(history), place_(std::move(place)) {}

DisplayPtr InfoPopup::popUp(const std::string& clip) {
  DisplayPtr page = art_.makeOrEmpty(clip);
  place_(page);
  wire(page, "closeBtn", [](InfoPopup& p) { p.close(); });
  wire(page, "outside", [](InfoPopup& p) { p.close(); });
  return page;
}

void InfoPopup::wire(const DisplayPtr& page, const std::string& path, std::function<void(InfoPopup&)> fn) {
  // The button holds the pop-up weakly: a machine that has gone takes no more taps here.
  std::weak_ptr<InfoPopup> weak = weak_from_this();
  if (auto b = page->childAs<Button>(path))
    b->onTap = [weak, fn = std::move(fn)] {
      if (auto me = weak.lock()) fn(*me);
    };
}

bool InfoPopup::close() {
  bool closed = false;
  for (DisplayPtr* p : {&pays_, &history_})
    if (*p) {
      (*p)->removeFromParent();
      *p = nullptr;
      closed = true;
    }
  return closed;
}

void InfoPopup::openPays() {
  close();
  pays_ = popUp("infoPopUp");
  wire(pays_, "historyBtn", [](InfoPopup& p) { p.openHistory(); });
  wire(pays_, "prevBtn", [](InfoPopup& p) { p.showPaysPage(p.paysPage_ - 1); });
  wire(pays_, "nextBtn", [](InfoPopup& p) { p.showPaysPage(p.paysPage_ + 1); });

  const WheelPays wheel = wheelPays();
  std::string prizes;
  for (int m : wheel.multiples) prizes += std::to_string(m) + " ";
  auto setText = [this](const char* path, const std::string& text) {
    if (auto t = pays_->childAs<TextField>(path)) t->text = text;
  };
  setText("wheelTitle",
          "THE WHEEL PAYS, " + decimals(rounded(wheel.meanNum * 100, wheel.meanDen), 2) + " X ON AVERAGE");
  setText("wheelText", prizes + "X THE BET");
  const MachineOdds& odds = oddsOf(machine_);
  setText("returnText", "RETURN TO PLAYER " + percentText(odds.returnWithWheel.num, odds.returnWithWheel.den));
  setText("reelReturnText", "FROM THE REELS " + percentText(odds.baseReturn.num, odds.baseReturn.den));
  setText("hitText", "HIT RATE " + percentText(odds.hitRate.num, odds.hitRate.den));
  setText("wheelChanceText", "WHEEL " + percentText(odds.wheelChance.num, odds.wheelChance.den) + ", 1 SPIN IN " +
                                 oneInText(odds.wheelChance.num, odds.wheelChance.den));
  showPaysPage(0);
}

DisplayPtr InfoPopup::symbol(int machine, int reel, double stop, double width, double height) const {
  const catalogue::MachineTable* m = catalogue::machineByNumber(machine);
  if (!m || stop != static_cast<double>(static_cast<int>(stop))) return nullptr;
  DisplayPtr strip = art_.makeOrEmpty(std::string(m->className) + "ReelStrip" + std::to_string(reel));
  DisplayPtr pic = strip->find("stop" + std::to_string(static_cast<int>(stop)));
  if (!pic) return nullptr;
  pic->removeFromParent();
  // The strip's stops are a symbol's height apart; drawn whole, scaled into the cell.
  const double w = pic->bounds.w > 0 ? pic->bounds.w : 220, h = pic->bounds.h > 0 ? pic->bounds.h : 200;
  const double scale = std::min(width / w, height / h);
  pic->scaleX = pic->scaleY = scale;
  pic->x = (width - w * scale) / 2 - pic->bounds.x * scale;
  pic->y = (height - h * scale) / 2 - pic->bounds.y * scale;
  pic->mouseEnabled = false;
  return pic;
}

int InfoPopup::paysPages() const {
  const int lines = static_cast<int>(payLines(machine_).size());
  return std::max(1, (lines + kPayLinesPerPage - 1) / kPayLinesPerPage);
}

int InfoPopup::historyPages() const {
  const int rows = static_cast<int>(records_.rows().size());
  return std::max(1, (rows + kSpinsPerPage - 1) / kSpinsPerPage);
}

namespace {
void setPager(const DisplayPtr& page, int shown, int pages) {
  if (auto t = page->childAs<TextField>("pageText"))
    t->text = std::to_string(shown + 1) + " / " + std::to_string(pages);
  // One page needs no pager.
  for (const char* b : {"prevBtn", "nextBtn", "pageText"})
    if (auto p = page->find(b)) p->visible = pages > 1;
}

void clearRows(const DisplayPtr& holder) {
  while (!holder->children().empty()) holder->children().back()->removeFromParent();
}
}  // namespace

// ---- The pay table ------------------------------------------------------------------------------

void InfoPopup::showPaysPage(int page) {
  if (!pays_) return;
  const int pages = paysPages();
  paysPage_ = ((page % pages) + pages) % pages;
  setPager(pays_, paysPage_, pages);
  DisplayPtr holder = pays_->find("rows");
  if (!holder) return;
  clearRows(holder);
  holder->accessTable = "Pays";
  holder->accessCells = {"Symbol 1", "Symbol 2", "Symbol 3", "Pays"};  // in any order, as the page says
  const std::vector<PayLine>& lines = payLines(machine_);
  constexpr int kPerColumn = kPayLinesPerPage / 2;
  for (int k = 0; k < kPayLinesPerPage; ++k) {
    const std::size_t i = static_cast<std::size_t>(paysPage_ * kPayLinesPerPage + k);
    if (i >= lines.size()) break;
    const PayLine& line = lines[i];
    DisplayPtr row = art_.makeOrEmpty("payRow");
    row->name = "line" + std::to_string(k + 1);  // as the page shows it, from the top of the left column
    row->x = k < kPerColumn ? -430 : 10;
    row->y = 80.0 * (k % kPerColumn);
    for (const catalogue::ClassMask mask : line.cells) row->accessCells.push_back(cellSaid(mask));
    row->accessCells.push_back(formatNumber(line.multiple) + (line.multiple == 1 ? " time" : " times") + " the bet");
    for (int r = 0; r < 3; ++r) {
      DisplayPtr cell = row->find("cell" + std::to_string(r + 1));
      if (!cell) continue;
      const catalogue::ClassMask mask = line.cells[static_cast<std::size_t>(r)];
      if (mask == kAnySymbol) {
        if (auto any = cell->find("anyText")) any->visible = true;
        continue;
      }
      // Any of the three bars: three symbols a quarter of the cell each would letter their BAR a
      // few pixels high, so the cell says it in words.
      using catalogue::SymbolClass;
      if (mask == (catalogue::classBit(SymbolClass::bar1) | catalogue::classBit(SymbolClass::bar2) |
                   catalogue::classBit(SymbolClass::bar3))) {
        if (auto any = cell->childAs<TextField>("anyText")) {
          any->text = "ANY\nBAR";
          any->visible = true;
        }
        continue;
      }
      // The classes of the cell, each drawn by the first stop of this reel that carries it: one
      // symbol fills the cell, a set shares it, two by two.
      std::vector<double> stops;
      const double top = topStop(machine_, r + 1);
      for (int c = 1; c < catalogue::symbolClassCount; ++c) {
        if ((mask & catalogue::classBit(static_cast<catalogue::SymbolClass>(c))) == 0) continue;
        for (double s = 0; s <= top; s += 1) {
          const double at[3] = {r == 0 ? s : 0, r == 1 ? s : 0, r == 2 ? s : 0};
          if (static_cast<int>(evaluate(machine_, at[0], at[1], at[2]).classes[static_cast<std::size_t>(r)]) == c) {
            stops.push_back(s);
            break;
          }
        }
      }
      if (stops.size() == 1) stops = {line.example[static_cast<std::size_t>(r)]};
      const bool single = stops.size() == 1;
      for (std::size_t j = 0; j < stops.size() && j < 4; ++j) {
        DisplayPtr pic = symbol(machine_, r + 1, stops[j], single ? 80 : 40, single ? 72 : 36);
        if (!pic) continue;
        if (!single) {
          pic->x += 40.0 * static_cast<double>(j % 2);
          pic->y += 36.0 * static_cast<double>(j / 2);
        }
        cell->addChild(pic);
      }
    }
    if (auto t = row->childAs<TextField>("multiple")) t->text = formatNumber(line.multiple);
    holder->addChild(row);
  }
}

// ---- The history --------------------------------------------------------------------------------

namespace {
// "12-25 09:30:00": the day and the time; the year goes without saying in a list of 100 spins.
std::string shortTime(const DateTime& t) {
  std::string iso = t.iso().substr(0, 19);
  if (iso.size() == 19 && iso[10] == 'T') iso[10] = ' ';
  return iso.size() == 19 ? iso.substr(5) : iso;
}

// The machine's name in the row's capitals, as its title prints it: "SAPPHIRE STARS", "CLASSIC 7s"
// (a figure's plural stays small).
std::string machineText(int machine) {
  const catalogue::MachineTable* m = catalogue::machineByNumber(machine);
  if (!m) return "MACHINE " + std::to_string(machine);
  std::string s = m->name;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i == 0 || !std::isdigit(static_cast<unsigned char>(s[i - 1])))
      s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
  return s;
}

std::string afterText(const SpinRecord& r) {
  std::string s;
  auto add = [&s](const std::string& part) { s += (s.empty() ? "" : "  ") + part; };
  if (r.multiplier > 1) add("X" + std::to_string(r.multiplier));
  if (r.wheelPrize) add("WHEEL " + formatNumber(*r.wheelPrize));
  if (r.card == CardOutcome::won) add("DOUBLED " + formatNumber(r.cardStake * 2));
  if (r.card == CardOutcome::lost) add("DOUBLE LOST");
  return s;
}

// The reels a spin stopped on, in words ("Cherry, Blank, Wheel"); empty while it has none.
std::string reelsOf(const SpinRecord& r) {
  if (!r.stops) return "";
  const auto& s = *r.stops;
  const catalogue::MachineTable* m = catalogue::machineByNumber(r.machine);
  return reelsSaid(evaluate(r.machine, s[0], s[1], s[2]), m && s[2] == m->wheelStop);
}

// Large totals get a smaller size so that they stay inside their column; never below the smallest
// size the game letters anything at.
void setTotal(const DisplayPtr& page, const std::string& path, std::int64_t value) {
  auto t = page->childAs<TextField>(path);
  if (!t) return;
  t->text = formatNumber(value);
  const double fits = t->bounds.w / (0.62 * static_cast<double>(t->text.size()));
  t->size = std::max(28.0, std::min(34.0, fits));
}
}  // namespace

void InfoPopup::openHistory() {
  close();
  history_ = popUp("historyPopUp");
  wire(history_, "paysBtn", [](InfoPopup& p) { p.openPays(); });
  wire(history_, "prevBtn", [](InfoPopup& p) { p.showHistoryPage(p.historyPage_ - 1); });
  wire(history_, "nextBtn", [](InfoPopup& p) { p.showHistoryPage(p.historyPage_ + 1); });
  const SpinTotals run = records_.session(), all = records_.allTime();
  const struct {
    const char* name;
    std::int64_t SpinTotals::*field;
  } totals[] = {
      {"Spins", &SpinTotals::spins},           {"Staked", &SpinTotals::staked}, {"Won", &SpinTotals::won},
      {"BiggestWin", &SpinTotals::biggestWin}, {"Wheels", &SpinTotals::wheels}, {"CardsWon", &SpinTotals::cardsWon},
      {"CardsLost", &SpinTotals::cardsLost}};
  for (const auto& t : totals) {
    setTotal(history_, std::string("session") + t.name, run.*t.field);
    setTotal(history_, std::string("allTime") + t.name, all.*t.field);
  }
  showHistoryPage(0);
}

void InfoPopup::showHistoryPage(int page) {
  if (!history_) return;
  const int pages = historyPages();
  historyPage_ = ((page % pages) + pages) % pages;
  setPager(history_, historyPage_, pages);
  std::vector<SpinRecord> rows = records_.rows();
  std::reverse(rows.begin(), rows.end());  // newest first
  if (auto empty = history_->find("emptyText")) empty->visible = rows.empty();
  DisplayPtr holder = history_->find("rows");
  if (!holder) return;
  clearRows(holder);
  holder->accessTable = "History";
  holder->accessCells = {"Time", "Machine", "Bet", "Win", "Reels", "Bonus"};
  for (int k = 0; k < kSpinsPerPage; ++k) {
    const std::size_t i = static_cast<std::size_t>(historyPage_ * kSpinsPerPage + k);
    if (i >= rows.size()) break;
    const SpinRecord& r = rows[i];
    DisplayPtr row = art_.makeOrEmpty("historyRow");
    row->name = "spin" + std::to_string(k + 1);  // as the page shows it, newest first
    row->x = -420;
    row->y = 110.0 * k;
    auto setText = [&row](const char* path, const std::string& text) {
      if (auto t = row->childAs<TextField>(path)) t->text = text;
    };
    setText("time", shortTime(r.time));
    setText("machineName", machineText(r.machine));
    setText("bet", "BET " + formatNumber(r.bet));
    setText("win", r.stops ? "WIN " + formatNumber(r.win) : records_.fromThisRun(r) ? "SPINNING" : "CUT SHORT");
    setText("after", afterText(r));
    // Read as the row prints it, but the machine by its name as its tile says it (capitals can be
    // spelled out letter by letter) and the reels by their symbols' names.
    auto shown = [&row](const char* path) {
      auto t = row->childAs<TextField>(path);
      return t ? t->text : std::string();
    };
    const catalogue::MachineTable* m = catalogue::machineByNumber(r.machine);
    row->accessCells = {shown("time"),       m ? m->name : shown("machineName"),
                        formatNumber(r.bet), r.stops ? formatNumber(r.win) : shown("win"),
                        reelsOf(r),          shown("after")};
    // A reel that rested between two symbols (a half step) shows both, the upper over the lower, as
    // its window did.
    if (r.stops)
      for (int s = 0; s < 3; ++s)
        if (DisplayPtr cell = row->find("stop" + std::to_string(s + 1))) {
          const double stop = (*r.stops)[static_cast<std::size_t>(s)];
          if (stop == static_cast<double>(static_cast<int>(stop))) {
            if (DisplayPtr pic = symbol(r.machine, s + 1, stop, 56, 50)) cell->addChild(pic);
            continue;
          }
          for (int half = 0; half < 2; ++half)
            if (DisplayPtr pic = symbol(r.machine, s + 1, stop - 0.5 + half, 56, 25)) {
              pic->y += 25.0 * half;
              cell->addChild(pic);
            }
        }
    holder->addChild(row);
  }
}

// ---- Inspection ---------------------------------------------------------------------------------

void InfoPopup::inspect(Fields& f) const {
  f("infoPopUp", pays_)("historyPopUp", history_);
  f.computed("infoPage", [&] { return std::to_string(paysPage_ + 1); });
  f.computed("infoPages", [&] { return std::to_string(paysPages()); });
  f.computed("historyPage", [&] { return std::to_string(historyPage_ + 1); });
  f.computed("historyPages", [&] { return std::to_string(historyPages()); });
  f.computed("payLines", [&] { return std::to_string(payLines(machine_).size()); });
}

}  // namespace vm
