#include "base/program_path.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

int local_function() {
  return 1;
}

TEST(ProgramPath, ModuleFolderOfTheProgramAndOfASharedLibrary) {
  const auto program = base::running_executable_folder();
  ASSERT_TRUE(program);
  EXPECT_EQ(base::module_folder_of(reinterpret_cast<const void*>(&local_function)), program);
  // A function of the C maths library lives in a shared object elsewhere.
  double (*cosine)(double) = &std::cos;
  const auto library = base::module_folder_of(reinterpret_cast<const void*>(cosine));
  ASSERT_TRUE(library);
  EXPECT_NE(library, program);
  EXPECT_TRUE(library->is_absolute());
  int on_the_stack = 0;
  EXPECT_EQ(base::module_folder_of(&on_the_stack), std::nullopt);
}

}  // namespace
