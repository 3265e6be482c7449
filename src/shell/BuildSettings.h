#pragma once
// Settings of the build: identifiers and addresses that differ between builds of the game. They
// live here, in one place, and nowhere else in the code.
namespace vm::settings {

// Social sign-in application identifier (16 decimal digits).
inline constexpr const char* kSocialAppId = "4217306581927364";

// The score server that takes score posts and serves the leaderboard page.
inline constexpr const char* kScoreServer = "http://127.0.0.1:8080";

// The app's store listing, opened by the rating prompt.
inline constexpr const char* kStoreHost = "https://play.google.com";
inline constexpr const char* kPackageId = "com.velmora.slots";

// Ad-unit identifiers of the two ad accounts (banner, interstitial, rewarded video). The app shows
// no banner: that identifier only initialises the ads service. Both accounts ship the same units.
inline constexpr const char* kOrvikAdmobBanner = "ca-app-pub-3940256099942544/6300978111";
inline constexpr const char* kOrvikAdmobInter = "ca-app-pub-3940256099942544/1033173712";
inline constexpr const char* kOrvikAdmobVideo = "ca-app-pub-3940256099942544/5224354917";
inline constexpr const char* kTamselAdmobBanner = kOrvikAdmobBanner;
inline constexpr const char* kTamselAdmobInter = kOrvikAdmobInter;
inline constexpr const char* kTamselAdmobVideo = kOrvikAdmobVideo;

}  // namespace vm::settings
