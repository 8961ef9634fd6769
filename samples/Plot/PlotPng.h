// PlotEncodePng: an RGB image as the bytes of a compressed PNG file, made by the system's
// imaging component (WIC) into memory, so the view writes the file in one step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgb holds height rows of width pixels, 3 bytes each (red, green, blue), top row first.
// Returns the file's bytes, or an empty string when the sizes do not match or the encoder
// fails (*pError then says why, when given). Callable on any thread: it joins COM itself.
std::string PlotEncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                          std::wstring* pError = nullptr);
