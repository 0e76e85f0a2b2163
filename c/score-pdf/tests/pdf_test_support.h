#pragma once
// Reading back what the writer produced: the test fonts and the objects of a file.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace score_pdf::testing {

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> test_font(const char* name) {
  return read_bytes(std::filesystem::path(SCORE_PDF_TEST_FONTS) / name);
}

inline const std::vector<std::uint8_t>& cjk_font() {
  static const std::vector<std::uint8_t> bytes = read_bytes(SCORE_PDF_CJK_FONT);
  return bytes;
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Object number -> the text from "N 0 obj\n" up to and including "endobj\n", and its
// offset, in file order.
struct FileObject {
  std::uint32_t number;
  std::size_t offset;
  std::string text;
};

inline std::vector<FileObject> objects_of(const std::string& pdf) {
  std::vector<FileObject> out;
  std::size_t at = pdf.find('\n', pdf.find('\n') + 1) + 1;  // after the two header lines
  while (true) {
    const std::size_t header = pdf.find(" 0 obj\n", at);
    if (header == std::string::npos) break;
    const std::size_t end = pdf.find("\nendobj\n", header);
    if (end == std::string::npos) break;
    out.push_back({static_cast<std::uint32_t>(std::stoul(pdf.substr(at, header - at))), at,
                   pdf.substr(at, end + 8 - at)});
    at = end + 8;
  }
  return out;
}

}  // namespace score_pdf::testing
