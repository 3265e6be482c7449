/*
 * Reads script text into typed commands, and holds the rules for values and paths that playing and
 * recording share. parse() goes line by line; parseLine() drops blank and comment lines and hands
 * the words together with the raw line to action(), which chooses the command by its first word
 * and checks its arguments. Bad input is reported by throwing std::invalid_argument, which
 * parseLine() turns into a ParseError carrying the line number. The way back from values and
 * commands to text is here too, and must stay in step with what the parser accepts.
 */
#include "platform/script/Script.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>
#include <sstream>

#include "platform/Text.h"

namespace vm::script {

// [SECTIONS]
//   Values
//   Lines

// ---- Values ----------------------------------------------------------------------------------

std::optional<double> parseNumber(const std::string& s) {
  // Decimal notation only ("12", "-0.5", "4.9e-324"), or inf and nan for a profile no play could
  // write: no hexadecimal, no leading blanks. A number too small for a double reads as the nearest
  // one (a subnormal, or 0); one too large for it is refused.
  static const std::regex decimal(R"([+-]?(([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?|inf|infinity|nan))",
                                  std::regex::icase);
  // The pattern comes first because strtod alone would also take hexadecimal and skip leading
  // blanks.
  if (!std::regex_match(s, decimal)) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod follows the C locale: where the decimal sign is a comma it stops at the point of "0.5",
  // and the number is refused rather than read as 0.
  if (end != s.c_str() + s.size()) return std::nullopt;
  // ERANGE is also reported for results that are too small, so infinity is tested as well: "1e999"
  // is refused, "1e-400" passes as 0, and a written "inf" passes because it is no range error.
  if (errno == ERANGE && std::isinf(v)) return std::nullopt;
  return v;
}

namespace {
// For arguments of commands, where the inf and nan that parseNumber lets through make no sense.
// The command's name goes into the message.
double finiteNumber(const std::string& s, const std::string& command) {
  auto v = parseNumber(s);
  if (!v || !std::isfinite(*v)) throw std::invalid_argument(command + " takes a finite number: " + s);
  return *v;
}
}  // namespace

// Zero is allowed, and so is the limit itself. NaN is already refused by finiteNumber, so the two
// comparisons below cover every remaining value.
double timeMs(const std::string& s, const std::string& command) {
  const double ms = finiteNumber(s, command);
  if (ms < 0) throw std::invalid_argument(command + " takes a time from now, not " + s);
  if (ms > kLongestWaitMs)
    throw std::invalid_argument(command + " takes at most a virtual week, 604800000 ms, not " + s);
  return ms;
}

double randomValue(const std::string& s) {
  const double v = finiteNumber(s, "random");
  if (!(v >= 0 && v < 1)) throw std::invalid_argument("random values lie in [0, 1): " + s);
  return v;
}

std::uint64_t seedValue(const std::string& s) {
  const std::string what = "seed takes a whole number from 0 to 18446744073709551615: " + s;
  // stoull would skip blanks and take a sign, turning "-1" into the largest value, so only digits
  // may pass. The largest seed has 20 digits; longer texts are refused even if they merely start
  // with zeros.
  if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument(what);
  try {
    return std::stoull(s);
  } catch (const std::out_of_range&) {
    // 18446744073709551616 has 20 digits and gets as far as here. The exception is changed to
    // invalid_argument because that is the only kind parseLine() catches.
    throw std::invalid_argument(what);
  }
}

int notificationId(const std::string& s) {
  const double v = finiteNumber(s, "notify");
  // The range is checked before the cast, since converting a double outside the range of int is
  // undefined. Any notation for a whole number will do: "1e3" is 1000, while "1.5" is refused.
  if (std::floor(v) != v || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
    throw std::invalid_argument("notify takes a whole number identifier: " + s);
  return static_cast<int>(v);
}

// The order of the tests decides the type: the fixed words, quoted text, integer, double, then
// date. Text needs its quotes, so "true" in quotes is a string and the bare word a bool; anything
// left over throws.
StoreValue parseStoreValue(const std::string& s) {
  if (s == "unset") return std::monostate{};
  if (s == "true") return true;
  if (s == "false") return false;
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  // Digits alone are an integer, as the game writes credits; with a point or an exponent a double.
  if (s.find_first_not_of("+-0123456789") == std::string::npos) {
    std::int64_t i = 0;
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over.
    const char* first = s.c_str() + (s[0] == '+');
    auto [end, err] = std::from_chars(first, s.c_str() + s.size(), i);
    // An integer too large for 64 bits fails here and falls through to the double below:
    // 99999999999999999999 is read as 1e20. A date such as 2024-01-05 also holds only digits and
    // dashes, but from_chars stops at its first dash, so it goes on to parseIso.
    if (err == std::errc() && end == s.c_str() + s.size()) return i;
  }
  if (auto n = parseNumber(s)) return *n;
  if (auto d = DateTime::parseIso(s)) return *d;
  throw std::invalid_argument("not a store value: " + s);
}

// Strings come out without quotes, so the result alone does not tell the text "true" from the
// bool. A caller writing a script line adds the quotes itself.
std::string storeValueText(const StoreValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return "unset";
  if (auto d = std::get_if<double>(&v)) return shortestDecimal(*d);
  if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (auto s = std::get_if<std::string>(&v)) return *s;
  return std::get<DateTime>(v).iso();
}

// Children are searched from last to first, and inside a child before the child itself. With
// children A and B, where B holds another A, the result is the one inside B. The node passed in is
// not tested and must not be null.
DisplayPtr topmostOfClass(const DisplayPtr& node, const std::string& cls) {
  const auto& kids = node->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    if (auto inner = topmostOfClass(*it, cls)) return inner;
    if ((*it)->className == cls) return *it;
  }
  return nullptr;
}

DisplayPtr resolvePath(const DisplayPtr& root, const std::string& path) {
  std::size_t slash = path.find('/');
  // Without a slash substr takes the whole path, which is then just a class name. "Menu/panel/ok"
  // finds the topmost Menu and asks it for "panel/ok".
  DisplayPtr screen = topmostOfClass(root, path.substr(0, slash));
  // Returns null when no such class is on the stage, or the screen itself when the path names
  // nothing below it.
  if (!screen || slash == std::string::npos) return screen;
  return screen->find(path.substr(slash + 1));
}

// The first three kinds cover several script words each, so their fields choose the word. The
// visit at the end compiles only if every alternative of Action has a `name`, which a new command
// must therefore provide.
std::string nameOf(const Action& action) {
  if (auto l = std::get_if<Lacks>(&action)) {
    switch (l->service) {
      case Lacks::Service::Dialogs: return "nodialogs";
      case Lacks::Service::Notifications: return "nonotifications";
      case Lacks::Service::Social: return "nosocial";
      case Lacks::Service::Ads: return "noads";
      case Lacks::Service::Secrets: return "nosecrets";
    }
  }
  if (auto l = std::get_if<Lifecycle>(&action)) return l->active ? "activate" : "deactivate";
  if (auto a = std::get_if<AdReady>(&action)) return a->video ? "ads video" : "ads interstitial";
  return std::visit([](const auto& a) -> std::string { return a.name; }, action);
}

// ---- Lines -----------------------------------------------------------------------------------

namespace {

// isspace is undefined for negative values, which a plain char may hold in text beyond ASCII,
// hence the cast.
bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The text after the first n words of a line, without the blanks at its ends.
std::string restAfter(const std::string& line, std::size_t n) {
  std::size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < line.size() && blank(line[pos])) ++pos;
  };
  for (std::size_t i = 0; i < n; ++i) {
    skipBlanks();
    while (pos < line.size() && !blank(line[pos])) ++pos;
  }
  // Blanks within the rest are kept as written, which the split words would lose: after two words
  // of `store name "A  B"` the result is `"A  B"` with both spaces. A line with no more words
  // gives an empty string.
  skipBlanks();
  std::size_t end = line.size();
  while (end > pos && blank(line[end - 1])) --end;
  return line.substr(pos, end - pos);
}

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Only a backslash followed by n is special, and the backslash itself cannot be escaped: other
    // backslashes stay as they are.
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool parseSize(const std::string& s, int& w, int& h) {
  char x = 0;
  std::istringstream in(s);
  // The peek refuses anything after the height: "800x600" is read, "800x600px" is not. Both sizes
  // must be above zero.
  return (in >> w >> x >> h) && x == 'x' && w > 0 && h > 0 && in.peek() == EOF;
}

bool isDisplayProperty(const std::string& p) {
  static const char* const props[] = {"text", "frame", "label",  "visible", "mouseEnabled", "alpha",
                                      "x",    "y",     "scaleX", "scaleY",  "rotation",     "exists"};
  for (const char* q : props)
    if (p == q) return true;
  return false;
}

// `expect` and `print` name what they read with one or two words; `used` counts the command's too.
Target target(const std::vector<std::string>& w, std::size_t& used) {
  // The caller has made sure there is a second word. "@game.credits" reads as object "game" and
  // field "credits", split at the first dot; a store key may hold dots of its own, as everything
  // after "store." belongs to it.
  const std::string& what = w[1];
  used = 2;
  if (what.rfind('@', 0) == 0) {
    std::size_t dot = what.find('.');
    if (dot == std::string::npos) throw std::invalid_argument("a field is @object.name: " + what);
    return Field{what.substr(1, dot - 1), what.substr(dot + 1)};
  }
  if (what.rfind("store.", 0) == 0) return StoreKey{what.substr(6)};
  // Anything else is taken for a path, which needs a third word naming the property. `used` then
  // becomes 3, so the expected text starts one word later.
  if (w.size() < 3) throw std::invalid_argument("a display property is needed after " + what);
  used = 3;
  if (!isDisplayProperty(w[2])) throw std::invalid_argument("unknown display property: " + w[2]);
  return PartProperty{what, w[2]};
}

Action action(const std::vector<std::string>& w, const std::string& line) {
  const std::string& cmd = w[0];
  auto need = [&](std::size_t n) {
    if (w.size() < n) throw std::invalid_argument("too few words for " + cmd);
  };
  // A command of n words: what follows them is not played, so it is refused rather than ignored.
  auto only = [&](std::size_t n) {
    need(n);
    if (w.size() > n) throw std::invalid_argument("unexpected words after " + cmd + ": " + restAfter(line, n));
  };
  if (cmd == "display") {
    only(2);
    Display d;
    if (!parseSize(w[1], d.width, d.height)) throw std::invalid_argument("display is WIDTHxHEIGHT");
    return d;
  }
  if (cmd == "store") {
    need(3);
    // The value is cut from the raw line and not taken from the words, so quoted text keeps its
    // blanks.
    return WriteStore{w[1], parseStoreValue(restAfter(line, 2))};
  }
  if (cmd == "storefile") {
    need(2);
    if (w[1] == "damaged" && w.size() == 3) return StoreFile{StoreFile::Report::Damaged, w[2]};
    if (w[1] == "readonly" && w.size() == 2) return StoreFile{StoreFile::Report::ReadOnly, ""};
    if (w[1] == "ok" && w.size() == 2) return StoreFile{StoreFile::Report::Ok, ""};
    throw std::invalid_argument("storefile damaged PATH | storefile readonly | storefile ok");
  }
  if (cmd == "random") {
    need(2);
    QueueRandom r;
    for (std::size_t i = 1; i < w.size(); ++i) r.values.push_back(randomValue(w[i]));
    return r;
  }
  if (cmd == "seed") {
    only(2);
    return Seed{seedValue(w[1])};
  }
  if (cmd == "clock") {
    only(2);
    // A date alone would be read as its midnight, which a script almost never means.
    auto t = w[1].find('T') == std::string::npos ? std::nullopt : DateTime::parseIso(w[1]);
    if (!t) throw std::invalid_argument("clock takes an ISO date and time, YYYY-MM-DDTHH:MM:SS: " + w[1]);
    return SetClock{*t};
  }
  // One check for all the commands that switch a service off, which stand alone. "notify" shares
  // their first letters but takes an identifier.
  if (cmd.rfind("no", 0) == 0 && cmd != "notify") only(1);
  if (cmd == "nodialogs") return Lacks{Lacks::Service::Dialogs};
  if (cmd == "nonotifications") return Lacks{Lacks::Service::Notifications};
  if (cmd == "nosocial") return Lacks{Lacks::Service::Social};
  if (cmd == "noads") return Lacks{Lacks::Service::Ads};
  if (cmd == "nosecrets") return Lacks{Lacks::Service::Secrets};
  if (cmd == "sound") {
    // sound length ASSET MS: how long a sound plays before its end notice
    only(4);
    if (w[1] != "length") throw std::invalid_argument("sound length ASSET MS");
    return SoundLength{w[2], timeMs(w[3], "sound length")};
  }
  // These commands take no arguments; checking them together lets the branches below return at
  // once.
  if (cmd == "start" || cmd == "restart" || cmd == "activate" || cmd == "deactivate" || cmd == "clearlog" ||
      cmd == "quit")
    only(1);
  if (cmd == "start") return Start{};
  if (cmd == "restart") return Restart{};
  if (cmd == "open") {
    only(2);
    return Open{w[1]};
  }
  if (cmd == "wait") {
    only(2);
    return Wait{timeMs(w[1], "wait")};
  }
  if (cmd == "tap") {
    need(2);
    // No path holds a blank, so two words are the point of a tap in device pixels.
    if (w.size() == 3) return TapAt{finiteNumber(w[1], "tap"), finiteNumber(w[2], "tap")};
    if (w.size() > 3) throw std::invalid_argument("tap PATH | tap X Y");
    return Tap{w[1]};
  }
  if (cmd == "key") {
    only(2);
    return PressKey{keyNamed(w[1])};
  }
  if (cmd == "activate" || cmd == "deactivate") return Lifecycle{cmd == "activate"};
  if (cmd == "ads") {
    need(2);
    // The three-word form sets readiness, as in "ads video ready"; "ads video end reward" has four
    // words and is matched further down.
    const bool readiness = w.size() == 3 && (w[2] == "ready" || w[2] == "none");
    if ((w[1] == "interstitial" || w[1] == "video") && readiness) return AdReady{w[1] == "video", w[2] == "ready"};
    if (w[1] == "dismiss" && w.size() == 2) return AdDismiss{};
    if (w[1] == "video" && w.size() == 4 && w[2] == "end" && (w[3] == "reward" || w[3] == "close"))
      return AdVideoEnd{w[3] == "reward"};
    throw std::invalid_argument("unknown ads command");
  }
  if (cmd == "notify") {
    only(2);
    return Notify{notificationId(w[1])};
  }
  if (cmd == "dialog") {
    need(2);
    // The label is the rest of the line, since a button's text may hold blanks: "dialog Not now"
    // answers "Not now".
    return AnswerDialog{restAfter(line, 1)};
  }
  if (cmd == "clearlog") return ClearLog{};
  if (cmd == "expect" || cmd == "print") {
    need(2);
    if (w[1] == "log" || w[1] == "nolog") {
      need(4);
      if (cmd == "print") return PrintLog{w[2]};
      return ExpectLog{w[2], restAfter(line, 3), w[1] == "log"};
    }
    std::size_t used = 0;
    Target what = target(w, used);
    if (cmd == "print") {
      // Only now is it known whether the target took one word or two, so the check for extra words
      // has to wait until here.
      only(used);
      return Print{what};
    }
    // With nothing after the target the wanted text is empty, the same as writing a pair of
    // quotes.
    Expect e{what, unescape(restAfter(line, used)), std::nullopt};
    // Quotes keep what trimming would lose: "ends with a space ".
    if (e.want.size() >= 2 && e.want.front() == '"' && e.want.back() == '"')
      e.want = e.want.substr(1, e.want.size() - 2);
    // "12.5 ~0.1" becomes the value 12.5 with tolerance 0.1. This runs after the quotes are gone,
    // so quoting does not protect a text that holds a blank and a tilde: it is still read as a
    // tolerance, and throws when the parts are not numbers.
    auto tildeAt = e.want.rfind(" ~");
    if (tildeAt != std::string::npos) {
      auto tolerance = parseNumber(e.want.substr(tildeAt + 2));
      if (!tolerance) throw std::invalid_argument("not a number for tolerance: " + e.want.substr(tildeAt + 2));
      auto value = parseNumber(e.want.substr(0, tildeAt));
      if (!value) throw std::invalid_argument("not a number for expected value: " + e.want.substr(0, tildeAt));
      e.near = Expect::Near{*value, *tolerance};
    }
    return e;
  }
  if (cmd == "show") {
    need(2);
    Show s{w[1]};
    // The point is both numbers or neither, so three words are refused as well as more than four.
    if (w.size() == 3 || w.size() > 4) throw std::invalid_argument("show CLIP [X Y]");
    if (w.size() == 4) {
      s.x = finiteNumber(w[2], "show");
      s.y = finiteNumber(w[3], "show");
    }
    return s;
  }
  if (cmd == "hide") {
    only(2);
    return Hide{w[1]};
  }
  if (cmd == "screenshot") {
    only(2);
    return Screenshot{w[1]};
  }
  if (cmd == "quit") return Quit{};
  throw std::invalid_argument("unknown command: " + cmd);
}

}  // namespace

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line);
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}

std::optional<Command> parseLine(const std::string& line, int lineNo) {
  auto w = words(line);
  // A # starts a comment only as the first character that is not blank; later in a line it belongs
  // to the arguments.
  if (w.empty() || w[0][0] == '#') return std::nullopt;
  try {
    // The words choose the command, while the raw line goes along for arguments in which blanks
    // matter.
    return Command{lineNo, action(w, line)};
  } catch (const std::invalid_argument& e) {
    throw ParseError(lineNo, e.what());
  }
}

std::vector<Command> parse(const std::string& text) {
  std::vector<Command> commands;
  std::istringstream lines(text);
  std::string line;
  // Blank and comment lines are counted too, so line numbers match the script as written. The
  // first bad line throws out of the loop, and the caller gets no commands at all, not even those
  // before it.
  for (int lineNo = 1; std::getline(lines, line); ++lineNo)
    if (auto c = parseLine(line, lineNo)) commands.push_back(std::move(*c));
  return commands;
}

}  // namespace vm::script
