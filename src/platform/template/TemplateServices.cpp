/*
 * Gives the template front end sounds that play nothing and random hex strings.
 */
#include "platform/template/TemplateServices.h"

namespace vm::tmpl {

namespace {

class SilentChannel : public SoundChannel {
 public:
  void stop() override {}
};

}  // namespace

ChannelPtr TemplateSound::play(const std::string&) { return std::make_shared<SilentChannel>(); }

std::string TemplateSecrets::randomHex(std::size_t bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    // Only the low byte of each draw is used: 0x3f gives "3f", so two digits per byte.
    const unsigned b = entropy_() & 0xff;
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

}  // namespace vm::tmpl
