#include "resources/picture.h"

#include "platform/process.h"

uint8_t* LogoRows[kLogoHeight] = {};

void LoadPicture(ImageSlot) {}
void LoadLogo() {
  for (int row = kLogoHeight - 1; row >= 0; --row) LogoRows[row] = TakeHeap(kLogoWidth);
}
void ResetPictures() {
  for (auto& row : LogoRows) row = nullptr;
}
