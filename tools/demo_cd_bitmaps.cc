/*
 * Draws the demo CD's bitmaps on a Canvas and returns them as BMP files, and writes the config
 * that pairs each bitmap with its caption. picture_of turns a file name into a Look and a size,
 * and draw paints that look and its caption with fonts opened once per process. demo_bitmap_file
 * draws the entry at an index of demo_bitmaps, and demo_sp2_config lists the same entries in the
 * same order.
 */
#include "tools/demo_cd_bitmaps.h"

#include <memory>

#include "system/win1252.h"
#include "tools/demo_canvas.h"

#ifndef QOV_DEMO_FONT_DIR
// The font folder can be set at build time; this is the fallback.
#define QOV_DEMO_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace qov::demo {
namespace {

// What a picture is for decides how it looks.
enum class Look {
  kBackground, // the board's backdrop: fills the main window
  kTitle,      // a heading of the board ("Instalar", "Actualização")
  kButton,     // a button face with its label
  kExit,       // the button that leaves a menu
  kFlag,       // a country button: its flag, then its name
  kLabel,      // a plain label over the board ("Localização")
  kInfo,       // a choice shown, not pressed (versions)
  kRule,       // a decorative line beside the buttons
  kIcon,       // the small pictures of the "PSETUP" buttons
};

struct Picture {
  Look look;
  int width, height;
};

// The main window is 84 columns of 8 pixels by 34 rows of 16; buttons sit at
// column 20 and must end before column 34, where the rules are.
constexpr int kBoardWidth = 84 * 8, kBoardHeight = 34 * 16;

// Exact names are tested first, then the "cd_v" prefix (cd_vr489, cd_ver51, cd_ver60) and "PEQ";
// any other name, such as cd_mf.bmp, falls through to a 112 by 28 button.
Picture picture_of(std::string_view name) {
  if (name == "cd_qov.bmp")
    return {Look::kBackground, kBoardWidth, kBoardHeight};
  if (name == "cd_inst.bmp" || name == "cd_actu.bmp")
    return {Look::kTitle, 240, 40};
  if (name == "btngrd.bmp")
    return {Look::kRule, 200, 4};
  if (name == "btnmed.bmp")
    return {Look::kRule, 48, 4};
  if (name == "cd_sair.bmp" || name == "cdopc_sa.bmp")
    return {Look::kExit, 112, 28};
  if (name == "cd_por.bmp" || name == "cd_ang.bmp" || name == "cd_moc.bmp")
    return {Look::kFlag, 112, 28};
  if (name == "cd_loca.bmp" || name == "cd_ling.bmp")
    return {Look::kLabel, 152, 26};
  if (name.rfind("cd_v", 0) == 0)
    return {Look::kInfo, 112, 28};
  if (name.rfind("PEQ", 0) == 0)
    return {Look::kIcon, 28, 22};
  return {Look::kButton, 112, 28};
}

constexpr Rgb kNavy{0, 38, 84}, kDeepBlue{0, 86, 150}, kGold{240, 190, 40}, kWhite{255, 255, 255},
    kInk{0, 28, 70}, kRed{200, 16, 46}, kGreen{0, 122, 51}, kBlack{0, 0, 0}, kYellow{252, 209, 22};

// Each font is opened on the first call only; a missing file leaves that pointer null for the rest
// of the run.
Font* font(bool bold) {
  static std::unique_ptr<Font> regular = Font::open(QOV_DEMO_FONT_DIR "/DejaVuSans.ttf");
  static std::unique_ptr<Font> heavy = Font::open(QOV_DEMO_FONT_DIR "/DejaVuSans-Bold.ttf");
  return bold ? heavy.get() : regular.get();
}

void draw_flag(Canvas& c, std::string_view name, int x, int y, int w, int h) {
  if (name == "cd_por.bmp") { // green and red, the sphere on the border
    // In the 24 by 16 box used by draw, w * 2 / 5 is 9: green columns 0 to 8, red 9 to 23, and a
    // disc of radius 4 centred on the border.
    c.fill(x, y, w * 2 / 5, h, kGreen);
    c.fill(x + w * 2 / 5, y, w - w * 2 / 5, h, kRed);
    c.disc(x + w * 2 / 5, y + h / 2, h / 4, kYellow);
  } else if (name == "cd_ang.bmp") { // red over black, a yellow emblem
    c.fill(x, y, w, h / 2, kRed);
    c.fill(x, y + h / 2, w, h - h / 2, kBlack);
    c.star(x + w / 2, y + h / 2, h / 3, kYellow);
  } else { // green, black, yellow with white bands; red triangle, star
    // With h 16, band is 5: green rows 0 to 3, white rows 4 and 5, black rows 6 to 8, white rows 9
    // and 10, yellow rows 11 to 15.
    int band = h / 3;
    c.fill(x, y, w, h, kWhite);
    c.fill(x, y, w, band - 1, Rgb{0, 150, 57});
    c.fill(x, y + band + 1, w, band - 2, kBlack);
    c.fill(x, y + 2 * band + 1, w, h - 2 * band - 1, kYellow);
    c.triangle(x, y, x + w / 2, y + h / 2, x, y + h - 1, Rgb{210, 16, 52});
    c.star(x + w / 6, y + h / 2, h / 5, kYellow);
  }
  // The frame lies one pixel outside the box, so it never covers the flag.
  c.frame(x - 1, y - 1, w + 2, h + 2, Rgb{60, 60, 60});
}

void button_face(Canvas& c, Rgb top, Rgb bottom, Rgb edge) {
  c.vertical_gradient(0, 0, c.width(), c.height(), top, bottom);
  c.frame(0, 0, c.width(), c.height(), edge);
  // A white highlight row just inside the top of the frame.
  c.fill(1, 1, c.width() - 2, 1, kWhite);
}

void draw_icon(Canvas& c, std::string_view name) {
  // For a 28 by 22 icon, cx is 14, cy is 11 and r is 10, which leaves one pixel between the disc
  // and the edge.
  int cx = c.width() / 2, cy = c.height() / 2, r = c.height() / 2 - 1;
  if (name == "PEQOK.BMP") {
    c.disc(cx, cy, r, kGreen);
    // The two white triangles meet along the line from (cx-1, cy+1) to (cx-1, cy+5) and together
    // form a check mark.
    c.triangle(cx - 6, cy, cx - 1, cy + 5, cx - 1, cy + 1, kWhite);
    c.triangle(cx - 1, cy + 5, cx + 7, cy - 5, cx - 1, cy + 1, kWhite);
  } else if (name == "PEQCAN.BMP") {
    c.disc(cx, cy, r, kRed);
    c.fill(cx - 6, cy - 2, 13, 4, kWhite);
  } else {
    c.disc(cx, cy, r, kDeepBlue);
    c.star(cx, cy, r - 1, kGold);
  }
}

// Both fonts are dereferenced without a check, so callers must ensure they opened, as
// demo_bitmap_file does; the canvas starts navy and each look paints over it.
Canvas draw(std::string_view name, std::string_view caption) {
  Picture p = picture_of(name);
  Font* bold = font(true);
  Font* plain = font(false);
  Canvas c(p.width, p.height, kNavy);
  switch (p.look) {
  case Look::kBackground:
    c.vertical_gradient(0, 0, p.width, p.height, Rgb{8, 48, 104}, Rgb{0, 110, 170});
    c.fill(0, p.height - 96, p.width, 2, kGold);
    // Right-aligned 20 pixels from the edge by subtracting the text width; the baselines sit 46
    // and 20 pixels above the bottom, below the gold rule drawn 96 rows up.
    bold->draw(c, p.width - 20 - bold->width("QOV-Software", 40), p.height - 46, "QOV-Software", 40,
               kWhite);
    plain->draw(c, p.width - 20 - plain->width("CD de demonstração", 16), p.height - 20,
                "CD de demonstração", 16, kGold);
    break;
  case Look::kTitle:
    c.fill(0, 0, p.width, p.height, Rgb{6, 44, 96});
    c.fill(0, p.height - 3, p.width, 3, kGold);
    // The box stops 3 pixels short of the bottom, so the caption is centred above the gold rule.
    bold->draw_centred(c, 0, 0, p.width, p.height - 3, caption, 26, kWhite);
    break;
  case Look::kButton:
    button_face(c, Rgb{246, 248, 252}, Rgb{188, 204, 228}, kInk);
    // The 4-pixel inset on each side makes draw_centred pick a smaller size before the text
    // reaches the frame.
    bold->draw_centred(c, 4, 0, p.width - 8, p.height, caption, 14, kInk);
    break;
  case Look::kExit:
    button_face(c, Rgb{252, 240, 236}, Rgb{226, 180, 170}, Rgb{120, 20, 10});
    bold->draw_centred(c, 4, 0, p.width - 8, p.height, caption, 14, Rgb{120, 20, 10});
    break;
  case Look::kFlag:
    button_face(c, Rgb{246, 248, 252}, Rgb{188, 204, 228}, kInk);
    draw_flag(c, name, 5, 6, 24, 16);
    // The flag and its frame occupy x 4 to 29, so the name is centred in the 78 pixels from x 32.
    bold->draw_centred(c, 32, 0, p.width - 34, p.height, caption, 13, kInk);
    break;
  case Look::kLabel:
    c.fill(0, 0, p.width, p.height, Rgb{6, 44, 96});
    bold->draw_centred(c, 0, 0, p.width, p.height, caption, 16, kGold);
    break;
  case Look::kInfo:
    c.fill(0, 0, p.width, p.height, Rgb{230, 236, 244});
    c.frame(0, 0, p.width, p.height, kGold);
    bold->draw_centred(c, 4, 0, p.width - 8, p.height, caption, 13, kInk);
    break;
  case Look::kRule:
    c.fill(0, 0, p.width, p.height, kGold);
    break;
  case Look::kIcon:
    c.fill(0, 0, p.width, p.height, Rgb{212, 208, 200});
    draw_icon(c, name);
    break;
  }
  return c;
}

} // namespace

// The order here is both the index used by demo_bitmap_file and the line order of qovsp2.cfg.
const std::vector<DemoBitmap>& demo_bitmaps() {
  static const std::vector<DemoBitmap> kBitmaps = {
      {"cd_qov.bmp", "QOV-Software"},
      {"cd_inst.bmp", "Instalar"},
      {"btngrd.bmp", "Separador"},
      {"cd_copia.bmp", "Copiar"},
      {"cd_sair.bmp", "Sair"},
      {"cdopc_po.bmp", "Posto (Zavod)"},
      {"btnmed.bmp", "Separador"},
      {"cdopc_ap.bmp", "Aplicação"},
      {"cdopc_ru.bmp", "Run-time"},
      {"cdopc_sa.bmp", "Sair"},
      {"cd_loca.bmp", "Localização"},
      {"cd_por.bmp", "Portugal"},
      {"cd_ang.bmp", "Angola"},
      {"cd_moc.bmp", "Moçambique"},
      {"cd_vr489.bmp", "Versão 4.89"},
      {"cd_ling.bmp", "Linguagem"},
      {"cd_mf.bmp", "MfCobol"},
      {"cd_rm.bmp", "RmCobol"},
      {"cd_actu.bmp", "Actualização"},
      {"cd_ver51.bmp", "Versão 5.10"},
      {"cd_ver60.bmp", "Versão 6.00"},
      {"PEQVER2.bmp", "Outras Versões"},
      {"PEQOK.BMP", "OK"},
      {"PEQCAN.BMP", "Cancelar"},
  };
  return kBitmaps;
}

// index must be below demo_bitmaps().size(); an empty result means a font could not be opened.
std::string demo_bitmap_file(size_t index) {
  if (font(true) == nullptr || font(false) == nullptr)
    return "";
  const DemoBitmap& b = demo_bitmaps()[index];
  return draw(b.name, b.caption).bmp();
}

std::string demo_sp2_config() {
  std::string text = "# qovsp2.cfg - configuração de demonstração do CD de demo QOV.\n"
                     "# Conteúdo de demo: não é a configuração da biblioteca SP2.\n"
                     "# bitmap NOME LEGENDA: a legenda que um ecrã de texto mostra pelo bitmap.\n";
  for (const DemoBitmap& b : demo_bitmaps())
    text += std::string("bitmap ") + b.name + " " + b.caption + "\n";
  // The whole text is converted once, so accented captions such as "Localização" are written in
  // Windows-1252.
  return w1252(text);
}

} // namespace qov::demo
