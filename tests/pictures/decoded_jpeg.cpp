/*
 * Reads a JPEG file into memory and has libjpeg turn it into header fields and RGB pixels, while a
 * separate walk over the same bytes collects the frame markers. libjpeg reports fatal errors
 * through a callback that must not return, so the callback jumps back into the decoding function,
 * which then returns false. The caller turns that into an exception carrying libjpeg's message.
 * The libjpeg state belongs to an object in the caller's frame, so it is released after success
 * and failure alike.
 */
#include "decoded_jpeg.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// `pub` must stay the first member: libjpeg keeps a pointer to it, and onError casts that pointer
// back to the whole struct.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
  // The message is formatted before the jump because decodeJpeg reads it afterwards.
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  cinfo->err->format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  // Set once libjpeg's create call has returned, so the destructor does not destroy a struct that
  // was not set up.
  bool created = false;
  ~Decompressor() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// Free of objects with destructors: a longjmp out of libjpeg lands here.
bool decode(Decompressor& d, const std::vector<unsigned char>& bytes, DecodedJpeg& out) {
  // The error handler goes in before the create call, which can itself report an error through it.
  d.cinfo.err = jpeg_std_error(&d.err.pub);
  d.err.pub.error_exit = onError;
  // Returns 0 when first called; a longjmp from onError comes back here with 1.
  if (setjmp(d.err.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  d.created = true;
  // libjpeg reads straight from `bytes`, which must stay alive and unchanged until decoding ends.
  jpeg_mem_src(&d.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d.cinfo, TRUE);
  JpegHeader& h = out.header;
  h.progressive = d.cinfo.progressive_mode;
  h.arithmetic = d.cinfo.arith_code;
  h.precision = d.cinfo.data_precision;
  h.components = d.cinfo.num_components;
  for (int i = 0; i < d.cinfo.num_components; ++i)
    h.sampling.emplace_back(d.cinfo.comp_info[i].h_samp_factor, d.cinfo.comp_info[i].v_samp_factor);
  h.jfif = d.cinfo.saw_JFIF_marker;
  h.densityUnit = d.cinfo.density_unit;
  h.xDensity = d.cinfo.X_density;
  h.yDensity = d.cinfo.Y_density;
  // Output settings take effect only between reading the header and starting the decompression.
  d.cinfo.out_color_space = JCS_RGB;
  d.cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&d.cinfo);
  out.width = static_cast<int>(d.cinfo.output_width);
  out.height = static_cast<int>(d.cinfo.output_height);
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    JSAMPROW row =
        out.rgb.data() + static_cast<std::size_t>(d.cinfo.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&d.cinfo, &row, 1);
  }
  jpeg_finish_decompress(&d.cinfo);
  return true;
}

// Walks the marker segments up to the start of scan and collects the frame markers.
std::vector<std::uint8_t> frameMarkers(const std::vector<unsigned char>& b) {
  std::vector<std::uint8_t> found;
  // Starts behind the two bytes of the start-of-image marker.
  std::size_t i = 2;
  while (i + 4 <= b.size() && b[i] == 0xFF) {
    const std::uint8_t m = b[i + 1];
    if (m == 0xDA) break;
    // C4, C8 and CC lie in the same range but are not frame markers: Huffman tables, a reserved
    // code and arithmetic conditioning.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) found.push_back(m);
    // The stored length counts its own two bytes but not the marker's: length bytes 00 10 move on
    // by 2 + 16 = 18.
    i += 2 + ((static_cast<std::size_t>(b[i + 2]) << 8) | b[i + 3]);
  }
  return found;
}

}  // namespace

DecodedJpeg decodeJpeg(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  DecodedJpeg out;
  Decompressor d;
  if (!decode(d, bytes, out))
    throw std::runtime_error(path + ": libjpeg: " + std::string(d.err.message));
  out.header.frameMarkers = frameMarkers(bytes);
  return out;
}
