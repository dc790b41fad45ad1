// The pictures of the two states, recoloured: white areas connected to the
// seed points take the state colour. The fill works on our own 32-bit copy,
// so the result does not depend on the display's colour depth.
#include "monitor/pictures.h"

#include <windows.h>

#include <vector>

#include "common/report.h"
#include "monitor/display.h"
#include "common/settings.h"
#include "monitor/mainwindow.h"
#include "resources/resource.h"

// The originals stay unchanged, so each rebuild finds the white areas again; a copy already filled
// has lost them.
MonitorPictures pictures;

namespace {

constexpr std::uint32_t White = 0x00FFFFFF;

// A COLORREF holds red in its low byte and a DIB pixel holds blue there, so the two change places:
// pure red 0x0000FF becomes 0xFF0000.
std::uint32_t dibColour(COLORREF c) {
  return (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// Deletes the old bitmap, so the caller must update any other holder of its handle, such as
// currentPicture.
void replace(HBITMAP& slot, HBITMAP fresh) {
  if (slot) DeleteObject(slot);
  slot = fresh;
}

}  // namespace

std::int32_t floodFillWhite(std::uint32_t* pixels, int width, int height, int x, int y,
                            std::uint32_t colour) {
  if (!pixels || width <= 0 || height <= 0) return 0;
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  colour &= White;
  // Filling white with white would find its own pixels again.
  if (colour == White) return 0;
  auto isWhite = [&](int i) { return (pixels[i] & White) == White; };
  // Pixels are numbered row by row: seed (32, 77) in a 96-wide picture is 77 * 96 + 32 = 7424.
  const int seed = y * width + x;
  if (!isWhite(seed)) return 0;
  std::vector<int> stack;
  stack.reserve(static_cast<std::size_t>(width) * 2);
  std::int32_t filled = 0;
  // Colours the pixel before stacking it, so it is no longer white and cannot be stacked twice;
  // that ends the loop and keeps the count exact.
  auto fill = [&](int i) {
    pixels[i] = (pixels[i] & 0xFF000000u) | colour;
    ++filled;
    stack.push_back(i);
  };
  fill(seed);
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    const int px = i % width;
    const int py = i / width;
    // The column tests stop the fill from wrapping: in a 96-wide picture pixel 95 ends row 0, and
    // 96 would start row 1.
    if (px > 0 && isWhite(i - 1)) fill(i - 1);
    if (px + 1 < width && isWhite(i + 1)) fill(i + 1);
    if (py > 0 && isWhite(i - width)) fill(i - width);
    if (py + 1 < height && isWhite(i + width)) fill(i + width);
  }
  return filled;
}

HBITMAP recolourPicture(HBITMAP picture, COLORREF colour, std::span<const POINT> seeds) {
  if (!picture) return nullptr;
  BITMAP info{};
  if (!GetObjectA(picture, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
    return nullptr;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = info.bmWidth;
  format.bmiHeader.biHeight = -info.bmHeight;  // top-down
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  if (!screen) return nullptr;
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  // GetDIBits converts the picture to 32 bits; fewer rows than asked for count as failure.
  bool ok = copy && bits &&
            GetDIBits(screen, picture, 0, static_cast<UINT>(info.bmHeight), bits, &format,
                      DIB_RGB_COLORS) == info.bmHeight;
  ReleaseDC(nullptr, screen);
  if (!ok) {
    if (copy) DeleteObject(copy);
    return nullptr;
  }
  // GDI may still hold batched drawing, which must finish before the bits are touched directly.
  GdiFlush();
  auto* pixels = static_cast<std::uint32_t*>(bits);
  for (const POINT& seed : seeds)
    floodFillWhite(pixels, info.bmWidth, info.bmHeight, seed.x, seed.y, dibColour(colour));
  return copy;
}

// Loads only the originals that are still null, so a repeated call does not leak them.
bool loadPictures() {
  if (!pictures.noMail) pictures.noMail = LoadBitmapA(hInstance, RES_NOMAIL_BMP);
  if (!pictures.newMail) pictures.newMail = LoadBitmapA(hInstance, RES_MAIL_BMP);
  if (!pictures.noMail || !pictures.newMail) {
    reportError("Can't load the window pictures");
    return false;
  }
  rebuildNoMailPicture();
  rebuildNewMailPicture();
  displayState.currentPicture = pictures.noMailRecoloured;
  return pictures.noMailRecoloured && pictures.newMailRecoloured;
}

void rebuildNoMailPicture() {
  HBITMAP fresh = recolourPicture(pictures.noMail, settings.ColorList[ColorNoMail], NoMailSeeds);
  // Must be read before replace, which overwrites the slot and deletes the old handle. If
  // recolouring failed, a shown picture becomes null rather than a deleted bitmap.
  const bool shown = displayState.currentPicture && displayState.currentPicture == pictures.noMailRecoloured;
  replace(pictures.noMailRecoloured, fresh);
  if (shown) displayState.currentPicture = fresh;
}

void rebuildNewMailPicture() {
  HBITMAP fresh = recolourPicture(pictures.newMail, settings.ColorList[ColorHaveMail], MailSeeds);
  const bool shown = displayState.currentPicture && displayState.currentPicture == pictures.newMailRecoloured;
  replace(pictures.newMailRecoloured, fresh);
  if (shown) displayState.currentPicture = fresh;
}

void selectStatePicture() {
  displayState.currentPicture =
      haveMailState() ? pictures.newMailRecoloured : pictures.noMailRecoloured;
}

void deletePictures() {
  // Cleared first, since it borrows one of the copies deleted next.
  displayState.currentPicture = nullptr;
  replace(pictures.noMailRecoloured, nullptr);
  replace(pictures.newMailRecoloured, nullptr);
  replace(pictures.noMail, nullptr);
  replace(pictures.newMail, nullptr);
}
