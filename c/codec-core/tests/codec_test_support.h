/*
 * Runs shell commands and moves whole files to and from byte vectors, so a test can build a
 * command line from quoted paths, run it and load what it wrote.
 */
#pragma once
// Makes test audio files with the command-line encoders installed for tests.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace codec_test {

inline bool run(const std::string& command) {
  // Both output streams are discarded, so the exit status is the only result; anything but zero
  // counts as failure.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string capture(const std::string& command) {
  std::string out;
  // A failed popen leaves the result empty, and trailing line ends are stripped below so it
  // compares directly with a number's text.
  if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline std::string q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline void write_bytes(const std::filesystem::path& p, const std::vector<unsigned char>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<unsigned char> read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace codec_test
