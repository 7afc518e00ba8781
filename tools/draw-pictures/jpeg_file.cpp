/*
 * Encodes a QImage to JPEG in memory with libjpeg, then writes the bytes to disk. writeJpeg packs
 * the pixels into tight RGB rows and passes them to compress along with a Compressor, which
 * carries the libjpeg state, the error text and the output buffer. A libjpeg error jumps back into
 * compress, which returns false, and writeJpeg turns that into an exception before it opens the
 * file.
 */
#include "jpeg_file.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct ErrorManager {
  // libjpeg holds a pointer to this member and onError casts it back to the whole struct, so pub
  // has to stay first.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  cinfo->err->format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Owns the compressor and the memory destination's buffer.
struct Compressor {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  bool created = false;
  ~Compressor() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
};

// Kept free of objects with destructors: a longjmp out of libjpeg lands here.
bool compress(Compressor& c, const std::vector<unsigned char>& rgb, int width, int height,
              const JpegLayout& layout) {
  // The handlers go in before jpeg_create_compress because that call can already report an error.
  c.cinfo.err = jpeg_std_error(&c.err.pub);
  c.err.pub.error_exit = onError;
  if (setjmp(c.err.jump)) return false;
  jpeg_create_compress(&c.cinfo);
  c.created = true;
  jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
  c.cinfo.image_width = static_cast<JDIMENSION>(width);
  c.cinfo.image_height = static_cast<JDIMENSION>(height);
  c.cinfo.input_components = 3;
  c.cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c.cinfo);
  jpeg_set_quality(&c.cinfo, layout.quality, TRUE);
  c.cinfo.dct_method = JDCT_ISLOW;
  c.cinfo.optimize_coding = FALSE;
  c.cinfo.write_JFIF_header = TRUE;
  c.cinfo.density_unit = static_cast<UINT8>(layout.densityUnit);
  c.cinfo.X_density = static_cast<UINT16>(layout.density);
  c.cinfo.Y_density = static_cast<UINT16>(layout.density);
  // jpeg_set_defaults fills comp_info, so these factors must be set after it. With lumaSampling 2
  // each chroma sample covers 2x2 pixels; with 1 chroma keeps full resolution.
  c.cinfo.comp_info[0].h_samp_factor = layout.lumaSampling;
  c.cinfo.comp_info[0].v_samp_factor = layout.lumaSampling;
  for (int i = 1; i < 3; ++i) {
    c.cinfo.comp_info[i].h_samp_factor = 1;
    c.cinfo.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&c.cinfo, TRUE);
  const auto stride = static_cast<std::size_t>(width) * 3;
  while (c.cinfo.next_scanline < c.cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + c.cinfo.next_scanline * stride);
    jpeg_write_scanlines(&c.cinfo, &row, 1);
  }
  jpeg_finish_compress(&c.cinfo);
  return true;
}

}  // namespace

void writeJpeg(const QImage& image, const JpegLayout& layout, const QString& path) {
  const QImage src = image.convertToFormat(QImage::Format_RGB888);
  const int w = src.width();
  const int h = src.height();
  // QImage pads scanlines to four bytes: at width 834 a row has 2502 bytes of pixels but takes
  // 2504. The copy drops the padding, as compress steps by width * 3.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const auto* line = src.constScanLine(y);
    std::copy(line, line + static_cast<std::size_t>(w) * 3,
              rgb.begin() + static_cast<std::ptrdiff_t>(y) * w * 3);
  }
  Compressor c;
  if (!compress(c, rgb, w, h, layout))
    throw std::runtime_error("libjpeg: " + std::string(c.err.message));
  std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(c.buffer), static_cast<std::streamsize>(c.size));
  out.close();
  // Tested after close, so that a failed open, write or final flush all end up here.
  if (!out) throw std::runtime_error("cannot write " + path.toStdString());
}
