#pragma once
// Bitmaps made in code or read from a file outside the resource directory,
// for game code that must not reach into SDL itself.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class Bitmap;

// Starts the PNG decoder ahead of worker threads that decode images; throws
// AssetError when PNG support is missing.
void startPngDecoding();

// A `pixelWidth` x `pixelHeight` bitmap of one colour (8 bits a channel),
// its content size its pixel size.
std::shared_ptr<Bitmap> solidBitmap(int pixelWidth, int pixelHeight, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                    std::uint8_t a, std::string name);

// `file` decoded whole, its content size its pixel size; null when the file
// is missing or is no image.
std::shared_ptr<Bitmap> loadImageFile(const std::filesystem::path& file, std::string name);

// True when `file` decodes as an image of at least one pixel.
bool decodesAsImage(const std::filesystem::path& file);

// White, with `src`'s alpha turned inside out: opaque where `src` is clear
// and clear where it is opaque. Same pixel and content size as `src`.
// Throws std::runtime_error naming `name` when the pixels cannot be made.
std::shared_ptr<Bitmap> invertedAlpha(const Bitmap& src, std::string name);

}  // namespace engine
