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

}  // namespace vm::settings
