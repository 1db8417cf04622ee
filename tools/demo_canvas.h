// A small RGB canvas for the demo CD's pictures: fills, gradients, simple
// shapes, text drawn with FreeType, and its 24-bit BMP file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qov::demo {

struct Rgb {
  uint8_t r, g, b;
};

class Canvas {
public:
  Canvas(int width, int height, Rgb paper);

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const { return pixels_[index(x, y)]; }

  // Pixels outside the canvas are left alone by every drawing call.
  void put(int x, int y, Rgb c);
  // Mixes `c` into the pixel with coverage 0 (none) to 255 (all).
  void blend(int x, int y, Rgb c, int coverage);
  void fill(int x, int y, int w, int h, Rgb c);
  // From `top` at the first row to `bottom` at the last.
  void vertical_gradient(int x, int y, int w, int h, Rgb top, Rgb bottom);
  void frame(int x, int y, int w, int h, Rgb c);
  void disc(int cx, int cy, int radius, Rgb c);
  // A triangle given by its three corners.
  void triangle(int x0, int y0, int x1, int y1, int x2, int y2, Rgb c);
  // A five-pointed star, point up.
  void star(int cx, int cy, int radius, Rgb c);

  // Uncompressed 24-bit BMP, bottom-up rows.
  std::string bmp() const;

private:
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }
  int width_, height_;
  std::vector<Rgb> pixels_;
};

// Text drawn with FreeType from a TrueType font file.
class Font {
public:
  // Nothing when FreeType cannot open the file.
  static std::unique_ptr<Font> open(const std::string& path);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Width in pixels of UTF-8 `text` at `size` pixels.
  int width(std::string_view text, int size);
  // Draws UTF-8 `text` with its baseline at `baseline`, starting at `x`.
  void draw(Canvas& canvas, int x, int baseline, std::string_view text, int size, Rgb colour);
  // Draws `text` centred in the box, the largest size up to `size` that
  // fits its width.
  void draw_centred(Canvas& canvas, int x, int y, int w, int h, std::string_view text, int size,
                    Rgb colour);

private:
  struct Face;
  explicit Font(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face_;
};

// The code points of UTF-8 text; a malformed byte stands for itself.
std::u32string code_points(std::string_view utf8);

} // namespace qov::demo
