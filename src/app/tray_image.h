// The tray icon's picture, drawn by the program: a dark rounded square with a
// cyan outline and a cyan play triangle, 64 by 64 pixels.
#pragma once
#include "platform/tray_icon.h"

namespace taldrin {

constexpr int TRAY_IMAGE_SIZE = 64;

RgbaImage _tray_image();

}  // namespace taldrin
