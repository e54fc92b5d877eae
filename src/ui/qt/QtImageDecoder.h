#pragma once
// Skin pictures decoded by Qt's own image readers (PNG, JPEG, BMP), which the
// host has loaded anyway; installed as the toolkit's image decoder.
#include "ui/RenderContext.h"

#include <string>

bool QtDecodeImage(const std::string& bytes, TImageData& out);
