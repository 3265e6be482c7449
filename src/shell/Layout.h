#pragma once
// Where the screens around the machines stand on the canvas, and the rules for tall displays.
// Every screen is laid out on a canvas 960 units wide (base height 1708), shown whole and centred
// with its top edge at the top of the display. A display at least twice as high as it is wide is
// tall: the lobby and the machines stretch vertically by 1.15 there, the control bar moves down,
// and 1080x2220 (the tall display the layouts were placed on by hand) has its own positions.
#include "machine/MachineHost.h"

namespace vm::layout {

inline constexpr double kCanvasWidth = 960;
inline constexpr double kBaseHeight = 1708;
inline constexpr double kCentreX = kCanvasWidth / 2;  // screens are drawn around their own x = 0
inline constexpr double kTallStretch = 1.15;

constexpr bool isTall(double width, double height) { return height / width >= 2; }
constexpr bool isReferenceTall(int width, int height) { return width == 1080 && height == 2220; }

// The machine's fit: stretch and control bar (1820 on 1080x2220, 1720 on other tall displays).
constexpr ScreenFit machineFit(int width, int height) {
  if (!isTall(width, height)) return ScreenFit{false, kTallStretch, kBaseHeight};
  return ScreenFit{true, kTallStretch, isReferenceTall(width, height) ? 1820.0 : 1720.0};
}

// The splash screen sits lower on a tall display.
constexpr double splashY(int width, int height) { return isTall(width, height) ? 80 : 0; }

// The lobby's parts placed by hand for 1080x2220 (other tall displays stretch the whole lobby).
inline constexpr double kReferenceHourlyBonusX = -5.5, kReferenceHourlyBonusY = 1884.9;
inline constexpr double kReferenceHourlyBgY = 1972.8;
inline constexpr double kReferenceIconHolderY = 219;

// The leaderboard's web view rectangle (screen pixels) and its close button (canvas units).
inline constexpr int kLeaderboardX = 100, kLeaderboardY = 290, kLeaderboardW = 770, kLeaderboardH = 1000;
inline constexpr double kLeaderboardCloseX = 496, kLeaderboardCloseY = 220;

// The no-video toast, over the control bar.
inline constexpr double kToastY = 1340;

// The settings overlay's menu over the lobby, where it has no lobby button.
inline constexpr double kLobbyMenuY = 910;

}  // namespace vm::layout
