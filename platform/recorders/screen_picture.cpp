/*
 * Pairs the current pixels and palette with the given time, shared as const.
 */
#include "recorders/screen_picture.h"

SharedPicture TakeScreenPicture(double time) {
  auto picture = std::make_shared<ScreenPicture>();
  picture->pixels = ScreenPixels();
  picture->palette = PaletteRegisters();
  picture->time = time;
  return picture;
}
