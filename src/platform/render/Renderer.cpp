#include "platform/render/Renderer.h"

#include <GLES2/gl2.h>
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace vm::render {

// [SECTIONS]
//   Shaders
//   Pictures and fonts
//   Set-up
//   Textures: loaded at the size drawn, let go when unused
//   Recording and drawing a frame
//   What changed since the last frame
//   Nodes, reel windows and text

// ---- Shaders ------------------------------------------------------------------------------------

namespace {

constexpr int kMaxQuads = 4096;
constexpr int kFloatsPerVertex = 9;  // x y u v mul r g b alpha

const char* kVertexShader = R"(
attribute vec2 aPos;
attribute vec2 aUv;
attribute vec4 aTint;   // mul, r, g, b
attribute float aAlpha;
uniform vec2 uProj;     // 2 / framebuffer size
varying vec2 vUv;
varying vec4 vTint;
varying float vAlpha;
void main() {
  vUv = aUv;
  vTint = aTint;
  vAlpha = aAlpha;
  gl_Position = vec4(aPos.x * uProj.x - 1.0, 1.0 - aPos.y * uProj.y, 0.0, 1.0);
}
)";

// Textures are premultiplied: the tint's offset applies to covered pixels only.
const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D uTex;
varying vec2 vUv;
varying vec4 vTint;
varying float vAlpha;
void main() {
  vec4 c = texture2D(uTex, vUv);
  gl_FragColor = vec4(c.rgb * vTint.x + vTint.yzw * c.a, c.a) * vAlpha;
}
)";

unsigned compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    throw std::runtime_error(std::string("shader: ") + log);
  }
  return s;
}

}  // namespace

Renderer::Scissor Renderer::intersect(const Scissor& a, const Scissor& b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return Scissor{true, x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// ---- Pictures and fonts -------------------------------------------------------------------------

namespace {

bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

unsigned upload(int w, int h, const std::uint8_t* premultiplied, bool mipmaps, GLenum format = GL_RGBA) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, format, GL_UNSIGNED_BYTE, premultiplied);
  bool mip = mipmaps && isPowerOfTwo(w) && isPowerOfTwo(h);
  if (mip) glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

// One UTF-8 code point from s at i; advances i. Broken sequences read as '?'.
int nextCodePoint(const std::string& s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : -1;
  if (extra < 0) return '?';
  int cp = c & (0x3f >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size()) return '?';
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3f);
  }
  return cp;
}

}  // namespace

bool PngFolder::load(const std::string& name, Image& out) {
  std::string path = folder_ + "/" + name + ".png";
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) return false;
  out.width = w;
  out.height = h;
  out.rgba.assign(data, data + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(data);
  return true;
}

// A font baked once into a texture atlas at a large size; text of any size samples it through
// mipmaps, so small labels stay smooth. The atlas is coverage only (an alpha texture reads as
// black with that alpha): text is always drawn as a full tint toward its colour, which ignores the
// texture's colour and keeps its alpha.
class Font {
 public:
  static constexpr float kBakeSize = 96;
  static constexpr int kAtlas = 1024;
  static constexpr int kFirst = 32, kCount = 224;  // ASCII and Latin-1

  explicit Font(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read font " + path);
    ttf_.assign(std::istreambuf_iterator<char>(in), {});
    const auto* data = reinterpret_cast<const unsigned char*>(ttf_.data());
    if (!stbtt_InitFont(&info_, data, stbtt_GetFontOffsetForIndex(data, 0)))
      throw std::runtime_error("not a TrueType font: " + path);
    float scale = stbtt_ScaleForPixelHeight(&info_, kBakeSize);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&info_, &asc, &desc, &gap);
    ascent_ = asc * scale;
    descent_ = desc * scale;
    std::vector<unsigned char> alpha(kAtlas * kAtlas);
    stbtt_pack_context pc;
    stbtt_PackBegin(&pc, alpha.data(), kAtlas, kAtlas, 0, 2, nullptr);
    stbtt_PackSetOversampling(&pc, 1, 1);
    if (!stbtt_PackFontRange(&pc, data, 0, kBakeSize, kFirst, kCount, chars_))
      throw std::runtime_error("font atlas too small for " + path);
    stbtt_PackEnd(&pc);
    alpha_ = std::move(alpha);
  }
  void uploadTexture() {
    texture = upload(kAtlas, kAtlas, alpha_.data(), true, GL_ALPHA);
    alpha_.clear();
    alpha_.shrink_to_fit();
  }
  const stbtt_packedchar& glyph(int cp) const {
    if (cp < kFirst || cp >= kFirst + kCount) cp = '?';
    return chars_[cp - kFirst];
  }
  float lineWidth(const std::string& s, std::size_t from, std::size_t to) const {
    float w = 0;
    for (std::size_t i = from; i < to;) w += glyph(nextCodePoint(s, i)).xadvance;
    return w;
  }
  float ascent_ = 0, descent_ = 0;
  unsigned texture = 0;

 private:
  std::string ttf_;
  stbtt_fontinfo info_{};
  stbtt_packedchar chars_[kCount]{};
  std::vector<unsigned char> alpha_;
};

Renderer::Renderer(PictureSource& pictures, const std::string& fontRegular, const std::string& fontBold)
    : pictures_(pictures), fontPaths_{fontRegular, fontBold} {}

// ---- Set-up -------------------------------------------------------------------------------------

Renderer::~Renderer() {
  for (auto& [name, t] : textures_)
    if (t.id) glDeleteTextures(1, &t.id);
  for (auto& f : fonts_)
    if (f && f->texture) glDeleteTextures(1, &f->texture);
  if (white_) glDeleteTextures(1, &white_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ibo_) glDeleteBuffers(1, &ibo_);
  if (program_) glDeleteProgram(program_);
}

void Renderer::init() {
  GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader), fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glBindAttribLocation(program_, 0, "aPos");
  glBindAttribLocation(program_, 1, "aUv");
  glBindAttribLocation(program_, 2, "aTint");
  glBindAttribLocation(program_, 3, "aAlpha");
  glLinkProgram(program_);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) throw std::runtime_error("shader program does not link");
  uProj_ = glGetUniformLocation(program_, "uProj");
  uTex_ = glGetUniformLocation(program_, "uTex");

  std::vector<unsigned short> idx(kMaxQuads * 6);
  for (int q = 0; q < kMaxQuads; ++q) {
    auto b = static_cast<unsigned short>(q * 4);
    unsigned short six[6] = {b, static_cast<unsigned short>(b + 1), static_cast<unsigned short>(b + 2),
                             b, static_cast<unsigned short>(b + 2), static_cast<unsigned short>(b + 3)};
    std::copy(six, six + 6, idx.begin() + q * 6);
  }
  glGenBuffers(1, &ibo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(unsigned short)), idx.data(),
               GL_STATIC_DRAW);
  glGenBuffers(1, &vbo_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, kMaxQuads * 4 * kFloatsPerVertex * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
  frame_.verts.reserve(kMaxQuads * 4 * kFloatsPerVertex);
  last_.verts.reserve(kMaxQuads * 4 * kFloatsPerVertex);
  frame_.quads.reserve(kMaxQuads);
  last_.quads.reserve(kMaxQuads);

  const std::uint8_t px[4] = {255, 255, 255, 255};
  white_ = upload(1, 1, px, false);
  for (int i = 0; i < 2; ++i) {
    fonts_[i] = std::make_unique<Font>(fontPaths_[i]);
    fonts_[i]->uploadTexture();
    memory_.bytes += Font::kAtlas * Font::kAtlas * 4 / 3;  // one byte a texel, and the mipmaps
  }
  memory_.peakBytes = memory_.bytes;
}

// ---- Textures: loaded at the size drawn, let go when unused -------------------------------------

const Renderer::Texture* Renderer::texture(const std::string& name, double needW, double needH) {
  auto it = textures_.find(name);
  if (it == textures_.end()) {
    Texture t;
    if (!load(name, t, needW, needH)) t.revision = pictures_.revision();
    it = textures_.emplace(name, t).first;
  } else if (Texture& lacking = it->second; !lacking.id && lacking.revision != pictures_.revision()) {
    if (!load(name, lacking, needW, needH)) lacking.revision = pictures_.revision();
  } else if (Texture& t = it->second; t.id && (t.width < t.sourceWidth || t.height < t.sourceHeight) &&
                                      (needW > t.width * 1.1 + 1 || needH > t.height * 1.1 + 1)) {
    // Drawn bigger than it was loaded for: load it again, sharper.
    load(name, t, std::max(needW, static_cast<double>(t.width)), std::max(needH, static_cast<double>(t.height)));
  }
  it->second.lastFrame = frameCount_;
  if (it->second.screenDrawn != screenDrawn_ || it->second.screen.expired()) {
    it->second.screenDrawn = screenDrawn_;
    it->second.screen = screen_;
  }
  return it->second.id ? &it->second : nullptr;
}

bool Renderer::load(const std::string& name, Texture& t, double needW, double needH) {
  Image img;
  if (name.empty() || !pictures_.load(name, img) || img.width <= 0 || img.height <= 0) return false;
  for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
    unsigned a = img.rgba[i + 3];
    for (int k = 0; k < 3; ++k) img.rgba[i + k] = static_cast<std::uint8_t>((img.rgba[i + k] * a + 127) / 255);
  }
  // The smallest size that still gives every drawn pixel a texel of its own.
  double f = std::min(1.0, std::max(needW / img.width, needH / img.height));
  int w = img.width, h = img.height;
  std::vector<std::uint8_t> smaller;
  const std::uint8_t* px = img.rgba.data();
  if (f < 0.9) {
    w = std::max(1, static_cast<int>(std::ceil(img.width * f)));
    h = std::max(1, static_cast<int>(std::ceil(img.height * f)));
    smaller.resize(static_cast<std::size_t>(w) * h * 4);
    // Premultiplied texels filter as plain numbers.
    stbir_resize_uint8(img.rgba.data(), img.width, img.height, 0, smaller.data(), w, h, 0, 4);
    img.rgba = {};
    px = smaller.data();
  }
  release(t);
  t.opaque = true;
  for (std::size_t i = 3; i < static_cast<std::size_t>(w) * h * 4 && t.opaque; i += 4) t.opaque = px[i] == 255;
  t.id = upload(w, h, px, false);
  t.width = w;
  t.height = h;
  t.sourceWidth = img.width;
  t.sourceHeight = img.height;
  t.bytes = static_cast<std::size_t>(w) * h * 4;
  memory_.bytes += t.bytes;
  memory_.peakBytes = std::max(memory_.peakBytes, memory_.bytes);
  ++memory_.textures;
  ++memory_.uploads;
  return true;
}

void Renderer::release(Texture& t) {
  if (!t.id) return;
  glDeleteTextures(1, &t.id);
  t.id = 0;
  memory_.bytes -= t.bytes;
  t.bytes = 0;
  --memory_.textures;
  ++memory_.released;
}

void Renderer::releaseUnused(const Stage& stage) {
  for (auto it = textures_.begin(); it != textures_.end();) {
    // A picture last drawn on a screen that is still up stays, shown or not: the reels' blurred
    // symbols between spins, a win's banner and lights between wins.
    const DisplayPtr screen = it->second.screen.lock();
    if (screen && screen->parent() == stage.root().get()) it->second.lastFrame = frameCount_;
    if (it->second.id && it->second.lastFrame + kKeepFrames < frameCount_) {
      // The whole entry goes, so that a picture coming back is measured for its new bounds.
      release(it->second);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- Recording and drawing a frame --------------------------------------------------------------

void Renderer::record(const Stage& stage, int vx, int vy, int fbWidth, int fbHeight) {
  stats_ = {};
  // Every kKeepFrames frames the pictures of screens no longer on the stage are let go (never in
  // between, so that a steady frame allocates and frees nothing).
  if (++frameCount_ % kKeepFrames == 0) releaseUnused(stage);
  vx_ = vx;
  vy_ = vy;
  vh_ = fbHeight;
  scissor_ = {};
  frame_.verts.clear();
  frame_.batches.clear();
  frame_.quads.clear();
  frame_.vx = vx;
  frame_.vy = vy;
  frame_.vw = fbWidth;
  frame_.vh = fbHeight;
  // Device pixels onto the framebuffer's pixels.
  double sx = static_cast<double>(fbWidth) / std::max(1, stage.deviceWidth());
  double sy = static_cast<double>(fbHeight) / std::max(1, stage.deviceHeight());
  deviceToFb_ = Affine{sx, 0, 0, sy, 0, 0};
  Affine rootM = stage.canvasToDevice().then(deviceToFb_);
  pixelsPerUnit_ = std::max(std::hypot(rootM.a, rootM.b), std::hypot(rootM.c, rootM.d));
  for (const auto& child : stage.root()->children()) {
    screen_ = child;
    screenDrawn_ = child.get();
    drawNode(*child, rootM, Tint{});
  }
  screen_.reset();
  screenDrawn_ = nullptr;
}

void Renderer::beginGl(int vx, int vy, int fbWidth, int fbHeight) {
  glViewport(vx, vy, fbWidth, fbHeight);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_);
  glUniform2f(uProj_, 2.0f / fbWidth, 2.0f / fbHeight);
  glUniform1i(uTex_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  const GLsizei stride = kFloatsPerVertex * sizeof(float);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(2 * sizeof(float)));
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(4 * sizeof(float)));
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(8 * sizeof(float)));
}

void Renderer::clearPart(std::uint32_t clearColor, const Scissor& clip) {
  if (clip.on) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(clip.x, clip.y, clip.w, clip.h);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  glClearColor(((clearColor >> 16) & 255) / 255.f, ((clearColor >> 8) & 255) / 255.f, (clearColor & 255) / 255.f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  countPart(clip);
}

void Renderer::countPart(const Scissor& clip) {
  ++stats_.parts;
  stats_.pixels += clip.on ? static_cast<long long>(clip.w) * clip.h : static_cast<long long>(frame_.vw) * frame_.vh;
}

bool Renderer::sendVertices() {
  // One upload for the frame however many parts draw it; the index buffer counts quads from the
  // buffer's start, so a batch draws from its own first quad.
  if (frame_.quads.size() > static_cast<std::size_t>(kMaxQuads)) return false;
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(frame_.verts.size() * sizeof(float)),
                  frame_.verts.data());
  return true;
}

void Renderer::submit(const Scissor& clip, bool sent, std::size_t from) {
  constexpr std::size_t kQuadFloats = 4 * kFloatsPerVertex;
  // GL's scissor and texture as this call last set them (none yet): on the web each GL call is a
  // call out to the page, so a batch sets only what differs from the one before.
  std::optional<Scissor> scissorSet;
  std::optional<unsigned> textureSet;
  for (Batch b : frame_.batches) {
    if (b.first + b.quads <= from) continue;
    if (b.first < from) {
      b.quads -= from - b.first;
      b.first = from;
    }
    Scissor s = b.scissor;
    if (clip.on) {
      // A batch wholly outside the part draws nothing there.
      const int left = static_cast<int>(std::floor(b.x0)) - 1, right = static_cast<int>(std::ceil(b.x1)) + 1;
      const int top = static_cast<int>(std::floor(b.y0)) - 1, bottom = static_cast<int>(std::ceil(b.y1)) + 1;
      const Scissor in = intersect(Scissor{true, vx_ + left, vy_ + vh_ - bottom, right - left, bottom - top}, clip);
      if (in.w <= 0 || in.h <= 0) continue;
      s = s.on ? intersect(s, clip) : clip;
    }
    if (s.on && (s.w <= 0 || s.h <= 0)) continue;
    if (!scissorSet || !(*scissorSet == s)) {
      if (s.on) {
        if (!scissorSet || !scissorSet->on) glEnable(GL_SCISSOR_TEST);
        glScissor(s.x, s.y, s.w, s.h);
      } else {
        glDisable(GL_SCISSOR_TEST);
      }
      scissorSet = s;
    }
    if (textureSet != b.tex) {
      glBindTexture(GL_TEXTURE_2D, b.tex);
      textureSet = b.tex;
    }
    if (sent) {
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.quads * 6), GL_UNSIGNED_SHORT,
                     reinterpret_cast<void*>(b.first * 6 * sizeof(unsigned short)));
      ++stats_.drawCalls;
      continue;
    }
    for (std::size_t q = 0; q < b.quads; q += kMaxQuads) {
      const std::size_t n = std::min<std::size_t>(kMaxQuads, b.quads - q);
      glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n * kQuadFloats * sizeof(float)),
                      frame_.verts.data() + (b.first + q) * kQuadFloats);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT, nullptr);
      ++stats_.drawCalls;
    }
  }
}

void Renderer::draw(const Stage& stage, int vx, int vy, int fbWidth, int fbHeight, std::uint32_t clearColor) {
  record(stage, vx, vy, fbWidth, fbHeight);
  beginGl(vx, vy, fbWidth, fbHeight);
  clearPart(clearColor, Scissor{});
  submit(Scissor{}, sendVertices());
}

// ---- What changed since the last frame ----------------------------------------------------------

namespace {

// The cells of the table of common runs beyond which two frames are taken as wholly different
// between their shared first and last quads (a thousand quads changing on each side).
constexpr std::size_t kMostCells = std::size_t{1} << 20;
// Two parts closer than this many pixels of waste are drawn as one: each part costs a pass over
// the frame's batches.
constexpr long long kPartWaste = 32 * 32;
// At most this many parts; beyond, the two that waste least together become one.
constexpr std::size_t kMostParts = 8;

long long area(int w, int h) { return static_cast<long long>(std::max(0, w)) * std::max(0, h); }

}  // namespace

bool Renderer::sameQuad(std::size_t i, std::size_t j) const {
  constexpr std::size_t kQuadFloats = 4 * kFloatsPerVertex;
  const Batch& a = last_.batches[last_.quads[i].batch];
  const Batch& b = frame_.batches[frame_.quads[j].batch];
  return last_.quads[i].hash == frame_.quads[j].hash && a.tex == b.tex && a.scissor == b.scissor &&
         std::memcmp(last_.verts.data() + i * kQuadFloats, frame_.verts.data() + j * kQuadFloats,
                     kQuadFloats * sizeof(float)) == 0;
}

Renderer::Scissor Renderer::footprint(const Frame& f, std::size_t q) const {
  const float* v = f.verts.data() + q * 4 * kFloatsPerVertex;
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  for (int k = 0; k < 4; ++k) {
    x0 = std::min<double>(x0, v[k * kFloatsPerVertex]);
    x1 = std::max<double>(x1, v[k * kFloatsPerVertex]);
    y0 = std::min<double>(y0, v[k * kFloatsPerVertex + 1]);
    y1 = std::max<double>(y1, v[k * kFloatsPerVertex + 1]);
  }
  // A pixel of margin for the filtering at a quad's edge; rows counted from the bottom, as GL does.
  const int left = std::clamp(static_cast<int>(std::floor(x0)) - 1, 0, f.vw);
  const int right = std::clamp(static_cast<int>(std::ceil(x1)) + 1, 0, f.vw);
  const int top = std::clamp(static_cast<int>(std::floor(y0)) - 1, 0, f.vh);
  const int bottom = std::clamp(static_cast<int>(std::ceil(y1)) + 1, 0, f.vh);
  Scissor s{true, f.vx + left, f.vy + f.vh - bottom, right - left, bottom - top};
  if (const Batch& b = f.batches[f.quads[q].batch]; b.scissor.on) s = intersect(s, b.scissor);
  return s;
}

void Renderer::findChangedParts() {
  // Each frame is the list of its quads in drawing order. A pixel that no quad of either frame
  // touches outside the quads both frames draw alike, in the same order, is covered by the same
  // quads in the same order in both: it is the same pixel. So the quads are matched in order (the
  // longest common run of the two lists, after their shared first and last quads) and the pixels
  // of every quad left unmatched, on either side, are the part that changed.
  parts_.clear();
  const std::size_t nOld = last_.quads.size(), nNew = frame_.quads.size();
  std::size_t head = 0;
  while (head < nOld && head < nNew && sameQuad(head, head)) ++head;
  std::size_t tail = 0;
  while (tail < nOld - head && tail < nNew - head && sameQuad(nOld - 1 - tail, nNew - 1 - tail)) ++tail;
  const std::size_t n = nOld - head - tail, m = nNew - head - tail;
  keptOld_.assign(n, 0);
  keptNew_.assign(m, 0);
  if (n > 0 && m > 0 && (n + 1) * (m + 1) <= kMostCells) {
    // common_[i][j]: the longest common run of old quads from i and new quads from j.
    const std::size_t row = m + 1;
    common_.assign((n + 1) * row, 0);
    for (std::size_t i = n; i-- > 0;)
      for (std::size_t j = m; j-- > 0;)
        common_[i * row + j] = last_.quads[head + i].hash == frame_.quads[head + j].hash
                                   ? static_cast<std::uint16_t>(common_[(i + 1) * row + j + 1] + 1)
                                   : std::max(common_[(i + 1) * row + j], common_[i * row + j + 1]);
    // Hashes that agree are checked in full: a quad is kept only where it is truly the same.
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
      if (last_.quads[head + i].hash == frame_.quads[head + j].hash && sameQuad(head + i, head + j)) {
        keptOld_[i++] = keptNew_[j++] = 1;
      } else if (common_[(i + 1) * row + j] >= common_[i * row + j + 1]) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  auto addPart = [&](const Scissor& s) {
    if (s.w > 0 && s.h > 0) parts_.push_back(s);
  };
  for (std::size_t i = 0; i < n; ++i)
    if (!keptOld_[i]) addPart(footprint(last_, head + i));
  for (std::size_t j = 0; j < m; ++j)
    if (!keptNew_[j]) addPart(footprint(frame_, head + j));

  // Parts that overlap or lie close together become one; then the fewest-waste pairs, until few
  // enough are left.
  auto unite = [](const Scissor& a, const Scissor& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return Scissor{true, x0, y0, x1 - x0, y1 - y0};
  };
  auto waste = [&](const Scissor& a, const Scissor& b) {
    const Scissor u = unite(a, b), both = intersect(a, b);
    return area(u.w, u.h) - area(a.w, a.h) - area(b.w, b.h) + area(both.w, both.h);
  };
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < parts_.size(); ++i)
      for (std::size_t j = i + 1; j < parts_.size(); ++j)
        if (waste(parts_[i], parts_[j]) <= kPartWaste) {
          parts_[i] = unite(parts_[i], parts_[j]);
          parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
          j = i;  // the grown part may now reach those already passed
        }
  }
  while (parts_.size() > kMostParts) {
    std::size_t bi = 0, bj = 1;
    long long best = waste(parts_[0], parts_[1]);
    for (std::size_t i = 0; i < parts_.size(); ++i)
      for (std::size_t j = i + 1; j < parts_.size(); ++j)
        if (long long w = waste(parts_[i], parts_[j]); w < best) {
          best = w;
          bi = i;
          bj = j;
        }
    parts_[bi] = unite(parts_[bi], parts_[bj]);
    parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(bj));
  }
}

std::size_t Renderer::coveringQuad(const Scissor& part) const {
  // The part in the viewport's pixels, rows from the top as the vertices count them.
  const float left = static_cast<float>(part.x - vx_), right = left + static_cast<float>(part.w);
  const float bottom = static_cast<float>(vh_ - (part.y - vy_)), top = bottom - static_cast<float>(part.h);
  for (std::size_t q = frame_.quads.size(); q-- > 0;) {
    if (!frame_.quads[q].opaque) continue;
    const Scissor& s = frame_.batches[frame_.quads[q].batch].scissor;
    if (s.on && !(intersect(s, part) == part)) continue;
    const float* v = frame_.verts.data() + q * 4 * kFloatsPerVertex;
    const float x0 = std::min(v[0], v[2 * kFloatsPerVertex]), x1 = std::max(v[0], v[2 * kFloatsPerVertex]);
    const float y0 = std::min(v[1], v[2 * kFloatsPerVertex + 1]), y1 = std::max(v[1], v[2 * kFloatsPerVertex + 1]);
    // Every pixel's centre well inside (clear of where the rasteriser snaps the corners): the
    // quad's two triangles cover each once.
    constexpr float kInside = 0.5f - 1.0f / 16;
    if (x0 < left + kInside && x1 > right - kInside && y0 < top + kInside && y1 > bottom - kInside) return q;
  }
  return frame_.quads.size();
}

bool Renderer::drawChanges(const Stage& stage, int vx, int vy, int vw, int vh, std::uint32_t clearColor,
                           bool holdsLastFrame) {
  const int uploads = memory_.uploads;
  record(stage, vx, vy, vw, vh);
  frame_.clear = clearColor;
  // A picture loaded this frame may stand where an older one of the same GL name stood: nothing of
  // the last frame can be trusted then.
  const bool whole = !holdsLastFrame || memory_.uploads != uploads || last_.vx != vx || last_.vy != vy ||
                     last_.vw != vw || last_.vh != vh || last_.clear != clearColor;
  parts_.clear();
  if (whole)
    parts_.push_back(Scissor{});
  else
    findChangedParts();
  if (parts_.empty()) {
    std::swap(frame_, last_);
    return false;
  }
  beginGl(vx, vy, vw, vh);
  const bool sent = sendVertices();
  // Each part is drawn whole, cleared first, in turn: parts that overlap still end as a whole draw.
  for (const Scissor& part : parts_) {
    // What lies under an opaque quad that covers the whole part is never seen: the part starts
    // there, uncleared. Such a quad's pixels depend on nothing under them.
    const std::size_t from = part.on ? coveringQuad(part) : frame_.quads.size();
    if (from == frame_.quads.size()) {
      clearPart(clearColor, part);
      submit(part, sent);
    } else {
      countPart(part);
      submit(part, sent, from);
    }
  }
  std::swap(frame_, last_);
  return true;
}

// ---- Nodes, reel windows and text ---------------------------------------------------------------

void Renderer::drawNode(const DisplayObject& node, const Affine& parent, const Tint& outer) {
  if (!node.visible || node.alpha <= 0) return;
  Affine m = localTransform(node).then(parent);
  Tint t = outer;
  if (node.tintAmount > 0) {
    // The node's own tint applies first, then everything above it.
    float a = static_cast<float>(std::clamp(node.tintAmount, 0.0, 1.0));
    float r = ((node.tintColor >> 16) & 255) / 255.f, g = ((node.tintColor >> 8) & 255) / 255.f,
          b = (node.tintColor & 255) / 255.f;
    t.r = r * a * outer.mul + outer.r;
    t.g = g * a * outer.mul + outer.g;
    t.b = b * a * outer.mul + outer.b;
    t.mul = (1 - a) * outer.mul;
  }
  t.alpha = outer.alpha * static_cast<float>(std::clamp(node.alpha, 0.0, 1.0));

  switch (node.kind()) {
    case Kind::Window: drawWindow(static_cast<const MaskedWindow&>(node), m, t); return;
    case Kind::Text: drawText(static_cast<const TextField&>(node), m, t); break;
    default: {
      const auto* clip = dynamic_cast<const Clip*>(&node);
      if (clip && !clip->currentPicture().empty()) {
        const Rect& r = node.bounds;
        if (const Texture* tex = texture(clip->currentPicture(), r.w * pixelsPerUnit_, r.h * pixelsPerUnit_)) {
          quad(tex->id, m, r.x, r.y, r.x + r.w, r.y + r.h, 0, 0, 1, 1, t, tex->opaque);
        }
      }
    }
  }
  for (const auto& child : node.children()) drawNode(*child, m, t);
}

void Renderer::drawWindow(const MaskedWindow& w, const Affine& m, const Tint& tint) {
  const Rect& r = w.rect;
  double xs[4], ys[4];
  m.apply(r.x, r.y, xs[0], ys[0]);
  m.apply(r.x + r.w, r.y, xs[1], ys[1]);
  m.apply(r.x + r.w, r.y + r.h, xs[2], ys[2]);
  m.apply(r.x, r.y + r.h, xs[3], ys[3]);
  double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  // The reels are never turned, so the window's bounding box is the window itself.
  Scissor s{true, vx_ + static_cast<int>(std::floor(x0)), 0, 0, 0};
  s.w = vx_ + static_cast<int>(std::ceil(x1)) - s.x;
  int top = static_cast<int>(std::floor(y0)), bottom = static_cast<int>(std::ceil(y1));
  s.y = vy_ + vh_ - bottom;
  s.h = bottom - top;
  Scissor saved = scissor_;
  if (saved.on) s = intersect(s, saved);
  setScissor(s);
  Tint fill = tint;
  fill.mul = 0;
  fill.r = ((w.fill >> 16) & 255) / 255.f;
  fill.g = ((w.fill >> 8) & 255) / 255.f;
  fill.b = (w.fill & 255) / 255.f;
  quad(white_, m, r.x, r.y, r.x + r.w, r.y + r.h, 0, 0, 1, 1, fill, true);

  auto content = w.content();
  if (content) {
    double period = w.period > 0 ? w.period : content->bounds.h * content->scaleY;
    double top0 = content->y + content->bounds.y * content->scaleY;
    if (period > 0) {
      // Copies of the content one period apart, as many as cover the window.
      long kFrom = static_cast<long>(std::ceil((r.y - (top0 + period)) / period));
      long kTo = static_cast<long>(std::floor((r.y + r.h - top0) / period));
      for (long k = kFrom; k <= kTo; ++k) {
        Affine shifted = Affine{1, 0, 0, 1, 0, static_cast<double>(k) * period}.then(m);
        drawNode(*content, shifted, tint);
      }
    } else {
      drawNode(*content, m, tint);
    }
  }
  setScissor(saved);
}

void Renderer::drawText(const TextField& t, const Affine& m, const Tint& tint) {
  if (t.text.empty()) return;
  Font& font = *fonts_[t.bold ? 1 : 0];
  // Text is drawn as a tint toward its colour, then through the tints above it.
  Tint c = tint;
  float r = ((t.color >> 16) & 255) / 255.f, g = ((t.color >> 8) & 255) / 255.f, b = (t.color & 255) / 255.f;
  c.r = r * tint.mul + tint.r;
  c.g = g * tint.mul + tint.g;
  c.b = b * tint.mul + tint.b;
  c.mul = 0;
  const double scale = t.size / Font::kBakeSize;
  const double lineH = (font.ascent_ - font.descent_) * scale;
  int lines = 1 + static_cast<int>(std::count(t.text.begin(), t.text.end(), '\n'));
  const Rect& box = t.bounds;
  double y = box.y + (box.h - lines * lineH) / 2 + font.ascent_ * scale;
  std::size_t start = 0;
  while (start <= t.text.size()) {
    std::size_t end = t.text.find('\n', start);
    if (end == std::string::npos) end = t.text.size();
    double width = font.lineWidth(t.text, start, end) * scale;
    double x = t.align == "center" ? box.x + (box.w - width) / 2 : t.align == "right" ? box.x + box.w - width : box.x;
    double pen = 0;
    for (std::size_t i = start; i < end;) {
      const stbtt_packedchar& g = font.glyph(nextCodePoint(t.text, i));
      if (g.x1 > g.x0) {
        const float inv = 1.0f / Font::kAtlas;
        quad(font.texture, m, x + (pen + g.xoff) * scale, y + g.yoff * scale, x + (pen + g.xoff2) * scale,
             y + g.yoff2 * scale, g.x0 * inv, g.y0 * inv, g.x1 * inv, g.y1 * inv, c);
      }
      pen += g.xadvance;
    }
    y += lineH;
    start = end + 1;
  }
}

void Renderer::quad(unsigned tex, const Affine& m, double x0, double y0, double x1, double y1, float u0, float v0,
                    float u1, float v1, const Tint& t, bool opaqueTexture) {
  const std::size_t at = frame_.quads.size();
  if (frame_.batches.empty() || frame_.batches.back().tex != tex || !(frame_.batches.back().scissor == scissor_))
    frame_.batches.push_back(Batch{tex, scissor_, at, 0});
  Batch& batch = frame_.batches.back();
  ++batch.quads;
  const double px[4] = {x0, x1, x1, x0}, py[4] = {y0, y0, y1, y1};
  const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  // FNV-1a over the texture, the scissor and the vertices: what decides the quad's pixels.
  std::uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](const void* p, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) hash = (hash ^ static_cast<const unsigned char*>(p)[k]) * 1099511628211ull;
  };
  const int sc[5] = {scissor_.on ? 1 : 0, scissor_.x, scissor_.y, scissor_.w, scissor_.h};
  mix(&tex, sizeof tex);
  mix(sc, sizeof sc);
  for (int i = 0; i < 4; ++i) {
    double ox, oy;
    m.apply(px[i], py[i], ox, oy);
    float v[kFloatsPerVertex] = {
        static_cast<float>(ox), static_cast<float>(oy), us[i], vs[i], t.mul, t.r, t.g, t.b, t.alpha};
    mix(v, sizeof v);
    frame_.verts.insert(frame_.verts.end(), v, v + kFloatsPerVertex);
    batch.x0 = std::min(batch.x0, v[0]);
    batch.x1 = std::max(batch.x1, v[0]);
    batch.y0 = std::min(batch.y0, v[1]);
    batch.y1 = std::max(batch.y1, v[1]);
  }
  const float* c = frame_.verts.data() + frame_.verts.size() - 4 * kFloatsPerVertex;
  auto vert = [c](int corner, int k) { return c[corner * kFloatsPerVertex + k]; };
  const bool upright =
      vert(0, 1) == vert(1, 1) && vert(1, 0) == vert(2, 0) && vert(2, 1) == vert(3, 1) && vert(3, 0) == vert(0, 0);
  frame_.quads.push_back(
      Quad{hash, static_cast<std::uint32_t>(frame_.batches.size() - 1), opaqueTexture && upright && t.alpha >= 1});
  ++stats_.quads;
}

void Renderer::setScissor(const Scissor& s) { scissor_ = s; }

}  // namespace vm::render
