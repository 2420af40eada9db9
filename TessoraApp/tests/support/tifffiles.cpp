/*
 * Writes small TIFF files page by page from plain descriptions, and provides a temporary folder
 * and a log capture that undo themselves on destruction.
 */
#include "support/tifffiles.h"

#include "support/gui.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>

namespace NTZRAppTest {

void WriteTIFF(const std::string& path, const std::vector<STIFFPage>& pages) {
  TIFF* file = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(file, nullptr) << path;
  for (const STIFFPage& page : pages) {
    TIFFSetField(file, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(file, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(file, TIFFTAG_SAMPLESPERPIXEL, page.samplesPerPixel);
    TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample);
    TIFFSetField(file, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(file, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One strip spans all rows, so strip 0 below holds the whole page.
    TIFFSetField(file, TIFFTAG_ROWSPERSTRIP, page.height);
    // With rawStrip the tag only declares PackBits: TIFFWriteRawStrip does no encoding, so the
    // bytes must already be in that form.
    TIFFSetField(file, TIFFTAG_COMPRESSION,
                 page.rawStrip ? COMPRESSION_PACKBITS : COMPRESSION_NONE);
    if (page.extraSamples) {
      TIFFSetField(file, TIFFTAG_EXTRASAMPLES,
                   static_cast<std::uint16_t>(page.extraSamples->size()),
                   page.extraSamples->data());
    }
    if (page.resolutionUnit) TIFFSetField(file, TIFFTAG_RESOLUTIONUNIT, *page.resolutionUnit);
    if (page.resolution) {
      TIFFSetField(file, TIFFTAG_XRESOLUTION, *page.resolution);
      TIFFSetField(file, TIFFTAG_YRESOLUTION, *page.resolution);
    }
    if (page.rawStrip) {
      // Copied because libtiff takes a non-const buffer.
      std::vector<unsigned char> raw = *page.rawStrip;
      ASSERT_GE(TIFFWriteRawStrip(file, 0, raw.data(), static_cast<tmsize_t>(raw.size())), 0);
    } else {
      std::vector<unsigned char> samples = page.samples;
      ASSERT_GE(
          TIFFWriteEncodedStrip(file, 0, samples.data(), static_cast<tmsize_t>(samples.size())), 0);
    }
    // Ends this page; the next round's fields go to a new directory.
    ASSERT_TRUE(TIFFWriteDirectory(file));
  }
  TIFFClose(file);
}

CTempFolder::CTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessora-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern now holds the real name. On failure m_path stays
  // empty and the destructor removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
}

CTempFolder::~CTempFolder() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

// The toolkit deletes the log target active when it starts: start it first,
// so that it never deletes a capture living on a test's stack.
CCapturedLog::CCapturedLog() : m_previous((EnsureGui(), wxLog::SetActiveTarget(this))) {}

// SetActiveTarget does not delete the target it replaces, so this object can live on the stack.
CCapturedLog::~CCapturedLog() { wxLog::SetActiveTarget(m_previous); }

}  // namespace NTZRAppTest
