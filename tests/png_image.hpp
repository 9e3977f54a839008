// Just enough of PNG to tell whether a screenshot shows something.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quilmeran::testing {

// Rows run without padding or filter bytes, so channel k of the pixel at (x, y) is pixels[(y *
// width + x) * channels + k]: in an RGB image 10 pixels wide, pixel (2, 1) starts at byte 36.
struct PngImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;                 // 3 (RGB) or 4 (RGBA), 8 bits each
  std::vector<std::uint8_t> pixels;  // rows of width * channels bytes
};

// The inner cast to uint8_t matters where char is signed: 0x89 would widen with its upper bits set
// and spoil the other bytes. at + 3 must lie within s.
inline std::uint32_t big_endian(const std::string& s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

// Decodes an 8-bit RGB or RGBA PNG without interlace; nullopt for anything else.
inline std::optional<PngImage> decode_png(const std::string& file) {
  static const std::string SIGNATURE = "\x89PNG\r\n\x1a\n";
  if (file.compare(0, SIGNATURE.size(), SIGNATURE) != 0) return std::nullopt;
  PngImage image;
  std::string compressed;
  std::size_t at = SIGNATURE.size();
  // Length, type and CRC take 12 bytes around a chunk's data; the CRC is stepped over, not
  // compared.
  while (at + 12 <= file.size()) {
    const std::uint32_t length = big_endian(file, at);
    const std::string type = file.substr(at + 4, 4);
    if (at + 12 + length > file.size()) return std::nullopt;
    const std::string data = file.substr(at + 8, length);
    if (type == "IHDR") {
      image.width = big_endian(data, 0);
      image.height = big_endian(data, 4);
      const int depth = std::uint8_t(data[8]), colour = std::uint8_t(data[9]);
      if (depth != 8 || (colour != 2 && colour != 6) || data[12] != 0) return std::nullopt;
      image.channels = colour == 2 ? 3 : 4;
    } else if (type == "IDAT") {
      // One zlib stream may be split at any byte between IDAT chunks, so the pieces are joined
      // before they are inflated.
      compressed += data;
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (image.channels == 0) return std::nullopt;
  const std::size_t stride = std::size_t(image.width) * image.channels;
  // Each row has one filter byte before its samples: 2 RGB pixels make 7 bytes. A stream that
  // inflates to any other total is refused below.
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()),
                 compressed.size()) != Z_OK ||
      raw_size != raw.size())
    return std::nullopt;
  // Undo each row's filter (none, sub, up, average, Paeth).
  image.pixels.assign(stride * image.height, 0);
  const int bpp = image.channels;
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = &raw[y * (stride + 1) + 1];
    std::uint8_t* out = &image.pixels[y * stride];
    const std::uint8_t* up = y > 0 ? &image.pixels[(y - 1) * stride] : nullptr;
    for (std::size_t x = 0; x < stride; ++x) {
      // a is the byte to the left, b the one above, c the one above a, all of the same channel;
      // outside the image they count as 0.
      const int a = x >= std::size_t(bpp) ? out[x - bpp] : 0;
      const int b = up ? up[x] : 0;
      const int c = up && x >= std::size_t(bpp) ? up[x - bpp] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: {
          // With a = 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is taken.
          // Ties go to a, then b.
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
          break;
        }
        default: return std::nullopt;
      }
      // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
      out[x] = std::uint8_t(in[x] + predicted);
    }
  }
  return image;
}

}  // namespace quilmeran::testing
