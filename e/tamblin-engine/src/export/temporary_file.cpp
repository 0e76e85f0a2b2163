#include "export/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace tamblin {

namespace {

std::string random_letters_and_digits() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), static_cast<unsigned>(::getpid())};
    return std::mt19937_64(seed);
  }();
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string out(6, '0');
  for (char& c : out) c = kAlphabet[pick(generator)];
  return out;
}

}  // namespace

std::filesystem::path folder_of(const std::filesystem::path& path) {
  auto parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

std::expected<std::filesystem::path, std::string> create_temporary_file(
    const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix) {
  // 62^6 names: a long run of collisions means something else is wrong.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    name += random_letters_and_digits();
    name += suffix;
    std::filesystem::path path = folder / name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
  }
  return std::unexpected(std::string("too many temporary files exist"));
}

void remove_quietly(const std::filesystem::path& path) noexcept {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace tamblin
