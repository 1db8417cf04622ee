/*
 * Draws simple pictures in memory and saves them as BMP. A Canvas holds a grid of Rgb pixels that
 * starts in a paper colour. Every shape method reaches the pixels through put, which drops points
 * outside the grid, or through blend, which mixes a colour in by a 0–255 coverage. Font owns a
 * FreeType library and face, both made by Font::open. width and draw each set the pixel size on
 * that one shared face before loading glyphs. draw_centred shrinks the size until the text fits,
 * then centres it using the face's ascender and descender.
 */
#include "tools/demo_canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace qov::demo {
namespace {

// Writes the low byte first, as the BMP header requires; put32 writes two such halves, so 54
// becomes the bytes 36 00 00 00.
void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8 & 0xff);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

// Weights the two values by coverage out of 255, and the +127 rounds to nearest. For example, from
// 0 to 255 at coverage 128 gives 32767/255 = 128.
uint8_t mix(uint8_t from, uint8_t to, int coverage) {
  return static_cast<uint8_t>((from * (255 - coverage) + to * coverage + 127) / 255);
}

// Which side of the edge a-b the point p lies on.
long edge(long ax, long ay, long bx, long by, long px, long py) {
  // This is the cross product of b−a and p−a: its sign tells the side, and zero means p lies on
  // the line.
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

} // namespace

Canvas::Canvas(int width, int height, Rgb paper)
    : width_(width), height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), paper) {}

void Canvas::put(int x, int y, Rgb c) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_)
    pixels_[index(x, y)] = c;
}

void Canvas::blend(int x, int y, Rgb c, int coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0)
    return;
  Rgb& p = pixels_[index(x, y)];
  // Coverage below 1 has already returned; capping at 255 keeps both weights in mix non-negative.
  coverage = std::min(coverage, 255);
  p = Rgb{mix(p.r, c.r, coverage), mix(p.g, c.g, coverage), mix(p.b, c.b, coverage)};
}

void Canvas::fill(int x, int y, int w, int h, Rgb c) {
  for (int row = y; row < y + h; ++row)
    for (int column = x; column < x + w; ++column)
      put(column, row, c);
}

void Canvas::vertical_gradient(int x, int y, int w, int h, Rgb top, Rgb bottom) {
  for (int row = 0; row < h; ++row) {
    // k runs from 0 on the first row to 255 on the last, so the end rows get exactly top and
    // bottom; h=3 gives 0, 127, 255. A one-row gradient is all top.
    int k = h > 1 ? row * 255 / (h - 1) : 0;
    fill(x, y + row, w, 1,
         Rgb{mix(top.r, bottom.r, k), mix(top.g, bottom.g, k), mix(top.b, bottom.b, k)});
  }
}

void Canvas::frame(int x, int y, int w, int h, Rgb c) {
  // Draws a one-pixel outline. The corners are painted twice, which is harmless since put simply
  // overwrites.
  fill(x, y, w, 1, c);
  fill(x, y + h - 1, w, 1, c);
  fill(x, y, 1, h, c);
  fill(x + w - 1, y, 1, h, c);
}

// Fills every pixel whose distance is at most the radius; radius 0 gives a single pixel.
void Canvas::disc(int cx, int cy, int radius, Rgb c) {
  for (int y = -radius; y <= radius; ++y)
    for (int x = -radius; x <= radius; ++x)
      if (x * x + y * y <= radius * radius)
        put(cx + x, cy + y, c);
}

void Canvas::triangle(int x0, int y0, int x1, int y1, int x2, int y2, Rgb c) {
  int left = std::min({x0, x1, x2}), right = std::max({x0, x1, x2});
  int top = std::min({y0, y1, y2}), bottom = std::max({y0, y1, y2});
  long area = edge(x0, y0, x1, y1, x2, y2);
  // Three points on one line enclose nothing, so nothing is drawn.
  if (area == 0)
    return;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      long a = edge(x0, y0, x1, y1, x, y), b = edge(x1, y1, x2, y2, x, y),
           d = edge(x2, y2, x0, y0, x, y);
      // Either winding is accepted by matching the sign of area, and >= counts edge pixels as
      // inside, so the star's neighbouring triangles meet without gaps.
      bool inside = area > 0 ? (a >= 0 && b >= 0 && d >= 0) : (a <= 0 && b <= 0 && d <= 0);
      if (inside)
        put(x, y, c);
    }
}

void Canvas::star(int cx, int cy, int radius, Rgb c) {
  const double kPi = 3.14159265358979;
  int px[10], py[10];
  for (int i = 0; i < 10; ++i) {
    // Points alternate between the full radius and 0.4 of it, 36° apart, starting at −90°, which
    // is straight up since y grows downward.
    double r = i % 2 == 0 ? radius : radius * 0.4;
    double a = -kPi / 2 + i * kPi / 5;
    px[i] = cx + static_cast<int>(std::lround(r * std::cos(a)));
    py[i] = cy + static_cast<int>(std::lround(r * std::sin(a)));
  }
  for (int i = 0; i < 10; ++i)
    triangle(cx, cy, px[i], py[i], px[(i + 1) % 10], py[(i + 1) % 10], c);
}

std::string Canvas::bmp() const {
  // Each row is padded to a multiple of four bytes: width 5 needs 15 bytes and gets 16.
  const uint32_t row = (static_cast<uint32_t>(width_) * 3 + 3) & ~3u;
  const uint32_t size = row * static_cast<uint32_t>(height_);
  std::string s = "BM";
  // The size is the 14-byte file header plus the 40-byte info header plus the pixels.
  put32(s, 54 + size);
  put32(s, 0);
  put32(s, 54); // pixel data offset
  put32(s, 40); // BITMAPINFOHEADER
  put32(s, static_cast<uint32_t>(width_));
  // A positive height means rows are stored bottom-up, hence the loop from height_ − 1 down to 0.
  put32(s, static_cast<uint32_t>(height_));
  put16(s, 1);  // planes
  put16(s, 24); // bits per pixel
  put32(s, 0);  // no compression
  put32(s, size);
  // 2835 pixels per metre.
  put32(s, 2835); // 72 dpi
  put32(s, 2835);
  put32(s, 0);
  put32(s, 0);
  for (int y = height_ - 1; y >= 0; --y) {
    std::size_t start = s.size();
    for (int x = 0; x < width_; ++x) {
      Rgb c = at(x, y);
      // BMP stores blue, green, red.
      s += static_cast<char>(c.b);
      s += static_cast<char>(c.g);
      s += static_cast<char>(c.r);
    }
    s.append(row - (s.size() - start), '\0');
  }
  return s;
}

// Decodes UTF-8. A lead byte whose continuation bytes are missing or wrong becomes one code point
// equal to its byte, and decoding resumes at the next byte. For example, C3 A9 gives (0x03 << 6) |
// 0x29 = 0xE9.
std::u32string code_points(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    int extra = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : 0;
    char32_t c = extra == 0 ? b : b & (0x3f >> extra);
    bool good = i + extra < utf8.size() || extra == 0;
    for (int k = 1; good && k <= extra; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + k]);
      good = (next & 0xc0) == 0x80;
      c = c << 6 | (next & 0x3f);
    }
    if (!good) {
      out += b;
      ++i;
      continue;
    }
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

struct Font::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face is released before the library that made it. A half-made Face from a failed open is
  // freed the same way.
  ~Face() {
    if (face != nullptr)
      FT_Done_Face(face);
    if (library != nullptr)
      FT_Done_FreeType(library);
  }
};

Font::Font(std::unique_ptr<Face> face) : face_(std::move(face)) {}
Font::~Font() = default;

// Returns nullptr when FreeType cannot start or the file cannot be opened as a face.
std::unique_ptr<Font> Font::open(const std::string& path) {
  auto face = std::make_unique<Face>();
  if (FT_Init_FreeType(&face->library) != 0 ||
      FT_New_Face(face->library, path.c_str(), 0, &face->face) != 0)
    return nullptr;
  return std::unique_ptr<Font>(new Font(std::move(face)));
}

int Font::width(std::string_view text, int size) {
  FT_Set_Pixel_Sizes(face_->face, 0, static_cast<FT_UInt>(size));
  long advance = 0;
  for (char32_t c : code_points(text))
    if (FT_Load_Char(face_->face, c, FT_LOAD_DEFAULT) == 0)
      advance += face_->face->glyph->advance.x;
  // Advances are summed in 26.6 fixed point and rounded down to pixels; characters that fail to
  // load add nothing.
  return static_cast<int>(advance >> 6);
}

void Font::draw(Canvas& canvas, int x, int baseline, std::string_view text, int size, Rgb colour) {
  FT_Set_Pixel_Sizes(face_->face, 0, static_cast<FT_UInt>(size));
  // The pen stays in 26.6 units so fractional advances add up before any rounding.
  long pen = static_cast<long>(x) << 6;
  for (char32_t c : code_points(text)) {
    if (FT_Load_Char(face_->face, c, FT_LOAD_RENDER) != 0)
      continue;
    FT_GlyphSlot g = face_->face->glyph;
    const FT_Bitmap& b = g->bitmap;
    // bitmap_top counts upward from the baseline, so it is subtracted to get the row on the
    // canvas.
    int left = static_cast<int>(pen >> 6) + g->bitmap_left, top = baseline - g->bitmap_top;
    for (unsigned row = 0; row < b.rows; ++row)
      for (unsigned column = 0; column < b.width; ++column)
        canvas.blend(left + static_cast<int>(column), top + static_cast<int>(row), colour,
                     b.buffer[row * static_cast<unsigned>(b.pitch) + column]);
    pen += g->advance.x;
  }
}

void Font::draw_centred(Canvas& canvas, int x, int y, int w, int h, std::string_view text, int size,
                        Rgb colour) {
  // The size drops by one until the text fits or reaches 6; at size 6 it may still be too wide.
  while (size > 6 && width(text, size) > w)
    --size;
  FT_Set_Pixel_Sizes(face_->face, 0, static_cast<FT_UInt>(size));
  const FT_Size_Metrics& m = face_->face->size->metrics;
  int ascent = static_cast<int>(m.ascender >> 6), descent = static_cast<int>(-m.descender >> 6);
  // Centres the ascent-plus-descent block in h: y=0, h=40, ascent 15, descent 5 gives a baseline
  // of 25.
  int baseline = y + (h - ascent - descent) / 2 + ascent;
  draw(canvas, x + (w - width(text, size)) / 2, baseline, text, size, colour);
}

} // namespace qov::demo
