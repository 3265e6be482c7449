/*
 * Turns an identifier into a readable name by hashing it and letting the first eight hex digits of
 * the digest pick an adjective, an animal and a number. aliasFor relies on sha256Hex for the
 * digits, and neither keeps state, so threads can call both at once. The order of the two word
 * tables and the domain text are part of the result: changing either gives existing players other
 * names.
 */
#include "alias.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace vm::scores {

namespace {

// 64 x 64 names and a four-digit number: 40 million aliases, so two players
// of a large board rarely share one, and the hash behind it gives no way back
// to the identifier.
constexpr std::array<std::string_view, 64> kAdjectives = {
    "Lucky", "Golden", "Silver",  "Bold",   "Clever",   "Swift",  "Brave",  "Jolly",  "Mighty", "Happy",  "Royal",
    "Sunny", "Witty",  "Calm",    "Daring", "Eager",    "Fancy",  "Gentle", "Grand",  "Keen",   "Lively", "Merry",
    "Noble", "Proud",  "Quick",   "Rapid",  "Shiny",    "Smart",  "Steady", "Super",  "Tidy",   "Vivid",  "Wild",
    "Zesty", "Cosmic", "Crimson", "Dapper", "Electric", "Fiery",  "Frosty", "Glossy", "Hearty", "Icy",    "Jazzy",
    "Lunar", "Magic",  "Mellow",  "Neon",   "Nimble",   "Plucky", "Polar",  "Quiet",  "Rosy",   "Rustic", "Solar",
    "Spicy", "Starry", "Stormy",  "Sturdy", "Velvet",   "Breezy", "Cheery", "Dandy",  "Emerald"};

// Both tables hold 64 words because 64 divides 256: a byte taken modulo 64 then hits each word
// equally often.
constexpr std::array<std::string_view, 64> kAnimals = {
    "Otter", "Falcon", "Tiger",  "Panda",  "Fox",     "Wolf",   "Bear",    "Eagle",  "Lynx",  "Moose",  "Koala",
    "Raven", "Shark",  "Whale",  "Badger", "Beaver",  "Bison",  "Camel",   "Cobra",  "Crane", "Dingo",  "Dolphin",
    "Gecko", "Heron",  "Hippo",  "Ibis",   "Jaguar",  "Kiwi",   "Lemur",   "Lion",   "Llama", "Mako",   "Marten",
    "Mole",  "Newt",   "Ocelot", "Orca",   "Owl",     "Parrot", "Pelican", "Puffin", "Puma",  "Quail",  "Rabbit",
    "Robin", "Salmon", "Seal",   "Sloth",  "Sparrow", "Squid",  "Stork",   "Swan",   "Tapir", "Toucan", "Turtle",
    "Viper", "Walrus", "Wombat", "Yak",    "Zebra",   "Magpie", "Hare",    "Gibbon", "Coyote"};

}  // namespace

// The domain is hashed directly in front of the text with no separator, so a domain should end in
// a mark of its own, as the colon in aliasFor's does. Throws when the digest cannot be computed.
std::string sha256Hex(std::string_view domain, std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
            EVP_DigestUpdate(ctx, domain.data(), domain.size()) == 1 &&
            EVP_DigestUpdate(ctx, text.data(), text.size()) == 1 && EVP_DigestFinal_ex(ctx, digest, &len) == 1;
  // Freed before the check so that the throw leaks nothing; a null context is accepted here.
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("SHA-256 unavailable");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  // High half first, so the byte 0x4f becomes "4f" and the 32-byte digest 64 digits.
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::string aliasFor(std::string_view deviceId) {
  std::string h = sha256Hex("velmora-alias:v1:", deviceId);
  // Reads hex digits as one number, most significant first: "1f" gives 31. It counts on the
  // lower-case letters sha256Hex writes.
  auto nibbles = [&](std::size_t from, std::size_t count) {
    unsigned value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      char c = h[i];
      value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
  };
  // The three parts use separate digits, so they vary independently. A digest starting 4a072717
  // gives 0x4a = 74, 74 % 64 = 10, "Royal"; 0x07 = 7, "Eagle"; 0x2717 = 10007, number 7: "Royal
  // Eagle 0007".
  std::string out(kAdjectives[nibbles(0, 2) % 64]);
  out += ' ';
  out += kAnimals[nibbles(2, 2) % 64];
  out += ' ';
  std::string number = std::to_string(nibbles(4, 4) % 10000);
  out.append(4 - number.size(), '0');
  out += number;
  return out;
}

}  // namespace vm::scores
