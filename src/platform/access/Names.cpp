#include "platform/access/Names.h"

#include <utility>

namespace vm::access {

namespace {

// Every control the artwork draws, by its instance name: what a screen reader says for it and what
// it is. The words are the ones printed on the art (or, for a picture without words, what it
// shows). A part that takes taps only to keep them from what lies beneath (a pop-up's backdrop) is
// no control.
struct Row {
  const char* instance;
  Label label;
};
constexpr Row kByInstance[] = {
    // The machine's control bar and its corners.
    {"spinBtn", {"Spin", Role::Button, true}},
    {"spinStopBtn", {"Stop", Role::Button, true}},
    {"betOneBtn", {"Bet one", Role::Button}},
    {"betMaxBtn", {"Max bet", Role::Button}},
    {"settingBtn", {"Settings", Role::Button}},
    {"videoBtn", {"2x video", Role::Button}},
    {"leaderBoardBtn", {"Leaderboard", Role::Button}},
    {"infoBtn", {"Pays", Role::Button}},
    {"soundOnOff", {"Sound", Role::Switch}},
    {"DONbtn", {"Double or nothing", Role::Button}},
    {"capabilities", {"Debug: capabilities", Role::Button}},
    {"stageHeight", {"Debug: stage height", Role::Button}},
    {"reset", {"Debug: reset", Role::Button}},
    // The lobby.
    {"settingsBtn", {"Settings", Role::Button}},
    {"collectBtn", {"Collect", Role::Button}},
    // The settings overlay.
    {"notificationBtn", {"Notifications", Role::Switch}},
    {"calmMotionBtn", {"Calm motion", Role::Switch}},
    {"leaderBoard", {"Leaderboard", Role::Button}},
    {"lobbyBtn", {"Lobby", Role::Button}},
    // The pays and history pop-ups.
    {"closeBtn", {"Close", Role::Button}},
    {"prevBtn", {"Previous page", Role::Button}},
    {"nextBtn", {"Next page", Role::Button}},
    {"historyBtn", {"History", Role::Button}},
    {"paysBtn", {"Pays", Role::Button}},
    // The bonus pages and the messages.
    {"okBtn", {"OK", Role::Button}},
    {"spinWheelBtn", {"Spin the wheel", Role::Button, true}},
    {"redBtn", {"Red", Role::Button}},
    {"blackBtn", {"Black", Role::Button}},
    {"box1", {"Box 1", Role::Button}},
    {"box2", {"Box 2", Role::Button}},
    {"box3", {"Box 3", Role::Button}},
    {"box4", {"Box 4", Role::Button}},
    {"box5", {"Box 5", Role::Button}},
    {"box6", {"Box 6", Role::Button}},
    {"thankYou", {"Thank you", Role::Button}},
    {"reviewBtn", {"Rate 5 stars", Role::Button}},
    {"laterBtn", {"Later", Role::Button}},
    {"neverBtn", {"Never", Role::Button}},
    // Backdrops: they take a tap only so that it does not reach what the pop-up covers.
    {"outside", {"", Role::None}},
    {"panel", {"", Role::None}},
    {"blackArea", {"", Role::None}},
    {"blocker", {"", Role::None}},  // the test ad's
    {"dim", {"", Role::None}},      // a pop-up's, over the whole display
};

// The figures a screen shows, by the text's instance name: read with what they are.
constexpr std::pair<const char*, const char*> kReadouts[] = {
    {"totalCredits", "Credits"},
    {"creditText", "Credits"},
    {"winText", "Win"},
    {"betText", "Bet"},
    {"levelNumberDisplay", "Level"},
    {"bonusTimeLeft", "Next hourly bonus in"},
    {"doubleTimeLeftText", "Double time"},
};

// Parts made straight from a clip of their own carry its name when they have no instance name.
constexpr Row kByClass[] = {
    {"closeButtonBtn", {"Close", Role::Button}},
    {"loading", {"", Role::None}},
};

const Label* find(const Row* rows, std::size_t n, const std::string& key) {
  if (key.empty()) return nullptr;
  for (std::size_t i = 0; i < n; ++i)
    if (key == rows[i].instance) return &rows[i].label;
  return nullptr;
}

}  // namespace

const Label* labelFor(const std::string& instance, const std::string& className) {
  if (const Label* l = find(kByInstance, std::size(kByInstance), instance)) return l;
  if (const Label* l = find(kByClass, std::size(kByClass), className)) return l;
  // The lobby's tiles: "game1" ... "game9", each called by its machine's title.
  if (instance.size() == 5 && instance.rfind("game", 0) == 0 && instance[4] >= '1' && instance[4] <= '9') {
    static const Label tile{"Machine", Role::Button};
    return &tile;
  }
  return nullptr;
}

const char* readoutFor(const std::string& instance) {
  for (const auto& [name, what] : kReadouts)
    if (instance == name) return what;
  return nullptr;
}

const char* roleName(Role role) {
  switch (role) {
    case Role::Button: return "button";
    case Role::Switch: return "switch";
    case Role::Text: return "text";
    case Role::Row: return "row";
    case Role::None: break;
  }
  return "none";
}

}  // namespace vm::access
