/*
 * Decodes the generated bitmaps with the terminal front end's BMP decoder and checks the
 * background's size, that each button label changes the picture, and that each country button
 * shows its flag's colours. picture looks a bitmap up by name and decodes it, and count_near
 * counts the pixels close to a given colour.
 */
#include "tools/demo_cd_bitmaps.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>

#include "platform/terminal/bmp_image.h"

namespace qov::demo {
namespace {

using terminal::Image;

// A decode failure or an unknown name records a non-fatal failure and returns an empty Image, so
// the test goes on and fails on its later checks.
Image picture(std::string_view name) {
  for (size_t i = 0; i < demo_bitmaps().size(); ++i)
    if (demo_bitmaps()[i].name == name) {
      std::string file = demo_bitmap_file(i);
      auto image = terminal::decode_bmp(
          std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
      EXPECT_TRUE(image.has_value()) << name;
      return image.value_or(Image{});
    }
  ADD_FAILURE() << "no bitmap " << name;
  return {};
}

int count_near(const Image& image, terminal::Rgb colour) {
  int n = 0;
  for (const terminal::Rgb& p : image.pixels)
    n += std::abs(p.r - colour.r) + std::abs(p.g - colour.g) + std::abs(p.b - colour.b) < 24;
  return n;
}

TEST(DemoCdBitmaps, TheBackgroundFillsTheMainWindow) {
  Image background = picture("cd_qov.bmp");
  EXPECT_EQ(background.width, 84 * 8);
  EXPECT_EQ(background.height, 34 * 16);
}

// Buttons of one look differ only by their label: identical pictures mean
// the label was not drawn, and a label needs a fair number of text pixels.
TEST(DemoCdBitmaps, EveryButtonCarriesItsOwnLabel) {
  // cd_inst.bmp has the title look, while the others are buttons; all seven must differ byte for
  // byte.
  const char* buttons[] = {"cdopc_po.bmp", "cdopc_ap.bmp", "cdopc_ru.bmp", "cd_mf.bmp",
                           "cd_rm.bmp",    "cd_inst.bmp",  "cd_copia.bmp"};
  std::set<std::vector<uint8_t>> seen;
  for (const char* name : buttons) {
    Image image = picture(name);
    std::vector<uint8_t> bytes;
    for (const terminal::Rgb& p : image.pixels)
      bytes.insert(bytes.end(), {p.r, p.g, p.b});
    // A false second from insert means the same pixels were already seen.
    EXPECT_TRUE(seen.insert(bytes).second) << name << " looks like another button";
  }
  Image sair = picture("cdopc_sa.bmp"), aplicacao = picture("cdopc_ap.bmp");
  // Dark text on a light face: the longer label has more ink.
  int sair_ink = count_near(sair, {120, 20, 10}), apl_ink = count_near(aplicacao, {0, 28, 70});
  EXPECT_GT(sair_ink, 40);
  EXPECT_GT(apl_ink, sair_ink);
}

TEST(DemoCdBitmaps, CountriesShowTheirFlags) {
  struct Case {
    const char* name;
    std::vector<terminal::Rgb> colours;
  };
  // The colours are those draw_flag paints, including the lighter green and red of the Mozambique
  // flag; each must cover at least 10 pixels.
  const Case cases[] = {
      {"cd_por.bmp", {{0, 122, 51}, {200, 16, 46}, {252, 209, 22}}},
      {"cd_ang.bmp", {{200, 16, 46}, {0, 0, 0}, {252, 209, 22}}},
      {"cd_moc.bmp", {{0, 150, 57}, {0, 0, 0}, {252, 209, 22}, {210, 16, 52}}},
  };
  for (const Case& c : cases) {
    Image flag = picture(c.name);
    for (const terminal::Rgb& colour : c.colours)
      EXPECT_GE(count_near(flag, colour), 10)
          << c.name << " lacks " << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
  }
}

} // namespace
} // namespace qov::demo
