// Pictures of the GUI tests: rendered bitmaps saved as PNG files to look at, and files read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/canvas/bitmap.h"

// Saves the bitmap as an RGBA PNG under the test output folder; returns the path written.
std::string SavePicture(const CBitmap& bitmap, const std::string& name);

// Encodes the bitmap as PNG bytes.
std::vector<uint8_t> EncodePng(const CBitmap& bitmap);

std::vector<uint8_t> ReadWholeFile(const std::string& path);
