#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <wx/log.h>

namespace NTZRAppTest {

// One page of a TIFF file written by the tests with libtiff: one strip,
// contiguous samples, no compression unless rawStrip is given (then the
// strip's bytes are written as they are, compressed with PackBits).
struct STIFFPage {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint16_t samplesPerPixel = 1;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t photometric = 1;                           // min-is-black
  std::optional<std::vector<std::uint16_t>> extraSamples;  // no tag when empty
  std::vector<unsigned char> samples;
  std::optional<std::vector<unsigned char>> rawStrip;
  std::optional<std::uint16_t> resolutionUnit;
  std::optional<float> resolution;  // x and y
};

// Writes the pages; fails the test when libtiff refuses.
void WriteTIFF(const std::string& path, const std::vector<STIFFPage>& pages);

// A folder of the test's own, removed with this object.
class CTempFolder {
 public:
  CTempFolder();
  ~CTempFolder();
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Keeps the toolkit's log messages (text and level) while it lives.
class CCapturedLog : public wxLog {
 public:
  CCapturedLog();
  ~CCapturedLog() override;
  struct SLine {
    wxLogLevel level;
    std::string text;
  };
  std::vector<SLine> lines;

 protected:
  void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
    lines.push_back({level, message.utf8_string()});
  }

 private:
  wxLog* m_previous;
};

}  // namespace NTZRAppTest
