#pragma once
// The two 96 x 96 pictures and their recoloured copies: white areas
// connected to fixed seed points are flood-filled with the state colour.
#include <windows.h>

#include <cstdint>
#include <span>

// Flood fill of exactly white (0xFFFFFF in the low 24 bits) pixels
// 4-connected to (x, y), over a top-down 32-bit pixel array of
// width x height. Pixels keep their top byte. A seed outside the array or
// not white changes nothing. Returns the number of pixels filled.
// `colour` is 0x00RRGGBB (DIB order).
std::int32_t floodFillWhite(std::uint32_t* pixels, int width, int height,
                            int x, int y, std::uint32_t colour);

// A recoloured copy of `picture` (any depth) as a 32-bit DIB section, with
// the white areas at each seed filled with `colour` (a COLORREF). Null on
// failure; the caller owns the result.
HBITMAP recolourPicture(HBITMAP picture, COLORREF colour,
                        std::span<const POINT> seeds);

// Seeds of the two pictures.
inline constexpr POINT NoMailSeeds[] = {{0, 0}};
inline constexpr POINT MailSeeds[] = {{0, 0}, {32, 77}};

struct MonitorPictures {
  HBITMAP noMail = nullptr;           // "NOMAIL_BMP"
  HBITMAP newMail = nullptr;          // "MAIL_BMP"
  HBITMAP noMailRecoloured = nullptr; // ColorList 4
  HBITMAP newMailRecoloured = nullptr;// ColorList 5
};
extern MonitorPictures pictures;

// Loads both pictures and makes both copies; the no-mail copy becomes
// displayState.currentPicture. False (after reporting) when a picture is
// missing.
bool loadPictures();
// Rebuild one copy after its colour changed (the old copy is deleted).
void rebuildNoMailPicture();
void rebuildNewMailPicture();
// currentPicture = the copy of the current mail state.
void selectStatePicture();
// Deletes all four bitmaps.
void deletePictures();
