#include "testing/pictures.h"

#include <system_error>

namespace testing_support {

std::filesystem::path picture_path(const std::filesystem::path& name) {
  const std::filesystem::path folder(SUITE_TEST_PICTURES_DIR);
  std::error_code ignored;  // a missing folder shows as the write's own failure
  std::filesystem::create_directories(folder, ignored);
  return folder / name;
}

}  // namespace testing_support
