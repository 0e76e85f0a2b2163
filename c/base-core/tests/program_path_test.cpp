/*
 * Checks the path from an address to the folder of the module that contains it, and from such a
 * folder to the resources of the enclosing bundle. The first two tests take these steps
 * separately. The last joins them by loading a probe library from a copied bundle and asking it
 * where its own resources are.
 */
#include "base/program_path.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "testing/temp_dir.h"

namespace {

// Internal linkage keeps this function in the test executable, so its address must resolve to the
// program's own folder.
int local_function() {
  return 1;
}

TEST(ProgramPath, ModuleFolderOfTheProgramAndOfASharedLibrary) {
  const auto program = base::running_executable_folder();
  ASSERT_TRUE(program);
  EXPECT_EQ(base::module_folder_of(reinterpret_cast<const void*>(&local_function)), program);
  // A function of the C maths library lives in a shared object elsewhere.
  double (*cosine)(double) = &std::cos;
  // This relies on the maths library being linked dynamically; in a static link the address would
  // lie in the program and the folders would match.
  const auto library = base::module_folder_of(reinterpret_cast<const void*>(cosine));
  ASSERT_TRUE(library);
  EXPECT_NE(library, program);
  EXPECT_TRUE(library->is_absolute());
  // A stack address belongs to no loaded module, so the lookup must give nothing.
  int on_the_stack = 0;
  EXPECT_EQ(base::module_folder_of(&on_the_stack), std::nullopt);
}

TEST(ProgramPath, BundleResourcesOfAModuleFolder) {
  struct Case {
    const char* folder;
    std::optional<std::filesystem::path> resources;
  };
  const Case cases[] = {
      {"/x/Brisquel.vst3/Contents/x86_64-linux", "/x/Brisquel.vst3/Contents/Resources"},
      {"/x/Brisquel.vst3/Contents/x86_64-linux/", "/x/Brisquel.vst3/Contents/Resources"},
      {"/x/Brisquel.vst3/Contents/x86_64-win", "/x/Brisquel.vst3/Contents/Resources"},
      {"/x/a/../Brisquel.vst3/Contents/./x86_64-linux", "/x/Brisquel.vst3/Contents/Resources"},
      {"/usr/bin", std::nullopt},   // a program's folder
      {"/Contents", std::nullopt},  // the bundle folder itself
      {"/", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::bundle_resources_of(c.folder), c.resources) << c.folder;
  }
}

TEST(ProgramPath, AModuleFindsItsOwnBundleWhereverItIsCopied) {
  using Probe = int (*)(char*, std::size_t);
  // Only a probe answer of 0 becomes an empty result. A failed load, a missing symbol (-2) or
  // another code comes back as text, so it can't pass for "in no bundle".
  const auto ask = [](const std::filesystem::path& module) -> std::optional<std::string> {
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return "dlopen failed: " + std::string(dlerror());
    auto probe = reinterpret_cast<Probe>(dlsym(handle, "probe_own_bundle_resources"));
    char out[4096] = {};
    const int found = probe ? probe(out, sizeof out) : -2;
    dlclose(handle);
    if (found == 0) return std::nullopt;
    return found == 1 ? std::string(out) : "probe answered " + std::to_string(found);
  };
  testing_support::TempDir dir;
  // Resolving links first keeps the expected text equal to the real path even if the temporary
  // directory is reached through a link.
  const auto folder = std::filesystem::canonical(dir.path()) / "Probe.vst3" / "Contents";
  std::filesystem::create_directories(folder / "x86_64-linux");
  std::filesystem::copy_file(BASE_CORE_BUNDLE_PROBE, folder / "x86_64-linux" / "Probe.so");

  // Only the binary folder was created, so the Resources path is expected although nothing exists
  // there.
  EXPECT_EQ(ask(folder / "x86_64-linux" / "Probe.so"), (folder / "Resources").string());
  // The same module loaded from the build tree is in no bundle.
  EXPECT_EQ(ask(BASE_CORE_BUNDLE_PROBE), std::nullopt);
  // Nor is the test program.
  EXPECT_EQ(base::own_bundle_resources(), std::nullopt);
}

}  // namespace
