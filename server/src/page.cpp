/*
 * Builds the leaderboard page as one HTML string, from a fixed head, a table of the top rows and
 * the parts that depend on the requesting player. The top rows are kept between calls and rebuilt
 * when the board's version moves, so they must hold nothing particular to one viewer. A player
 * inside the top is highlighted by a style rule, and one below it gets an extra row. Rendering
 * changes the kept rows, so two threads must not share a renderer, even under the board's shared
 * lock.
 */
#include "page.h"

#include "text.h"

namespace vm::scores {

namespace {

// The page is read in the game's frame: on a phone that is 289 to 330 CSS pixels wide, so a frame
// narrower than 520 gets a smaller type, with the table starting in sight and nothing wider than
// the frame.
constexpr std::string_view kHead = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Velmora - All-time leaderboard</title>
<style>
html{background:#1b0f2e;color:#f4ecff;font:22px/1.35 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif}
body{margin:0 auto;max-width:770px;padding:16px}
h1{margin:0 0 12px;font-size:34px;text-align:center;color:#ffd54a}
.you{background:#3a2163;border:3px solid #ffd54a;border-radius:14px;padding:12px 16px;margin:0 0 14px}
.you b{color:#ffd54a}
.you small{display:block;color:#b9a6d9;font-size:16px;word-break:break-all}
table{width:100%;border-collapse:collapse}
th{font-size:18px;color:#b9a6d9;text-align:left;padding:6px 8px;border-bottom:2px solid #4b2d7a}
td{padding:9px 8px;border-bottom:1px solid #33204f}
td.n,th.n{text-align:right;white-space:nowrap}
td.r{width:1%;white-space:nowrap;color:#b9a6d9}
tr.me,.me td{background:#ffd54a;color:#1b0f2e;font-weight:bold}
tr.gap td{text-align:center;color:#b9a6d9;border:0}
@media (max-width:520px){
html{font-size:16px}
body{padding:8px}
h1{font-size:22px;margin:0 0 8px}
.you{padding:8px 10px;margin:0 0 10px;border-width:2px;border-radius:10px;font-size:15px}
.you small{font-size:12px}
th{font-size:13px;padding:4px}
td{padding:6px 4px}
td.n{font-size:14px}
td.long{white-space:normal;overflow-wrap:anywhere}
}
</style>
)html";

// A figure's cell. One longer than `whole` characters (beyond what play reaches in years) may
// break in a narrow phone's frame, after its commas first; any other stays whole.
void appendFigure(std::string& out, const std::string& figure, std::size_t whole) {
  // 999,999,999,999 is 15 characters and stays whole; 1,000,000,000,000 is 17 and gets a break
  // point after each of its four commas. A level is passed without commas, so a long one has no
  // such points and relies on the overflow-wrap rule of td.long.
  if (figure.size() <= whole) {
    out += "<td class=\"n\">";
    out += figure;
  } else {
    out += "<td class=\"n long\">";
    for (char c : figure) {
      out += c;
      if (c == ',') out += "<wbr>";
    }
  }
  out += "</td>";
}

void appendRow(std::string& out, const RankedEntry& r, bool me) {
  // The id takes the rank without separators, since render() builds its "#r" selector from the
  // same plain digits; only the visible cell is grouped.
  out += me ? "<tr class=\"me\" id=\"r" : "<tr id=\"r";
  out += std::to_string(r.rank);
  out += "\"><td class=\"r\">";
  out += groupThousands(r.rank);
  out += "</td><td>";
  appendEscaped(out, r.entry.alias);
  out += "</td>";
  appendFigure(out, groupThousands(r.entry.best), 15);  // 999,999,999,999
  appendFigure(out, std::to_string(r.entry.level), 6);
  out += "</tr>\n";
}

}  // namespace

void PageRenderer::render(const Board& board, std::string_view deviceId, std::int64_t balance, std::string& out) {
  // The flag forces the first build, as a board still at version 0 would otherwise match the
  // initial topVersion_.
  if (!haveTop_ || topVersion_ != board.topVersion()) {
    topRows_.clear();
    for (const RankedEntry& r : board.top(Board::kTop)) appendRow(topRows_, r, false);
    topVersion_ = board.topVersion();
    haveTop_ = true;
  }
  auto me = board.find(std::string(deviceId));

  out.clear();
  out.reserve(kHead.size() + topRows_.size() + 1024);
  out += kHead;
  // This has to be written before the head is closed below. For rank 7 the rule is "#r7 td", whose
  // id outweighs td.r, so the rank cell changes colour too.
  if (me && me->rank <= static_cast<std::int64_t>(Board::kTop)) {
    out += "<style>#r";
    out += std::to_string(me->rank);
    out += " td{background:#ffd54a;color:#1b0f2e;font-weight:bold}</style>\n";
  }
  out += "</head><body>\n<h1>All-time leaderboard</h1>\n<div class=\"you\">";
  if (me) {
    out += "You are <b>";
    // The alias and the device ID are text from outside, so both are escaped before they enter the
    // markup.
    appendEscaped(out, me->entry.alias);
    out += "</b>, rank <b>#";
    out += groupThousands(me->rank);
    out += "</b> of ";
    out += groupThousands(static_cast<std::int64_t>(board.size()));
    out += ".<br>Best ";
    out += groupThousands(me->entry.best);
    out += " credits, now ";
    out += groupThousands(me->entry.latest);
    out += ", level ";
    out += std::to_string(me->entry.level);
    out += '.';
  } else {
    out += "You are not on the board yet. Your ";
    out += groupThousands(balance);
    out += " credits will be ranked after your next score.";
  }
  out += "<small>Device ";
  appendEscaped(out, deviceId);
  out += "</small></div>\n";
  out +=
      "<table><thead><tr><th>#</th><th>Player</th><th class=\"n\">Credits</th><th class=\"n\">Level</th></tr></thead>"
      "<tbody>\n";
  out += topRows_;
  // The complement of the test above: with a top of 100, rank 100 is highlighted in place and rank
  // 101 gets the gap and its own row, so no player is shown twice.
  if (me && me->rank > static_cast<std::int64_t>(Board::kTop)) {
    out += "<tr class=\"gap\"><td colspan=\"4\">&#8942;</td></tr>\n";
    appendRow(out, *me, true);
  }
  if (board.size() == 0) out += "<tr class=\"gap\"><td colspan=\"4\">No scores yet.</td></tr>\n";
  out += "</tbody></table>\n</body></html>\n";
}

}  // namespace vm::scores
