#pragma once
// Where the pictures tests draw to look at go: a folder of the build tree, whatever
// folder the test binary runs from, so that no run leaves pictures in the source tree.

#include <filesystem>

namespace testing_support {

// `name` inside the build tree's "test-pictures" folder, which is made if missing.
std::filesystem::path picture_path(const std::filesystem::path& name);

}  // namespace testing_support
