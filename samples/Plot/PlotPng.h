// PlotEncodePng: an RGB image as the bytes of a PNG file, written without a compression
// library: the image data goes into stored (uncompressed) deflate blocks, so any reader
// takes it and the encoder stays a page long.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgb holds height rows of width pixels, 3 bytes each (red, green, blue), top row first.
// Returns the file's bytes, or an empty string when the sizes do not match.
std::string PlotEncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);
