// The built module as hosts meet it: its exported names and a scan by a real
// host (Debian's Ardour).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string output_of(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

TEST(BrisquelModule, ExportsExactlyItsFiveEntryPoints) {
  ASSERT_EQ(fs::path(BRISQUEL_PLUGIN_MODULE),
            fs::path(BRISQUEL_PLUGIN_BUNDLE) / "Contents/x86_64-linux/Brisquel.so");
  const std::string names =
      output_of("nm -D --defined-only '" BRISQUEL_PLUGIN_MODULE "' | awk '{print $3}' | sort");
  EXPECT_EQ(names, "ExitDll\nGetPluginFactory\nInitDll\nModuleEntry\nModuleExit\n");
}

TEST(BrisquelModule, ArdoursScannerFindsTheInstrument) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer build of the module cannot load into a host built without it";
#endif
  const std::string scanner =
      output_of("dpkg -L ardour 2>/dev/null | grep '/ardour-vst3-scanner$'");
  if (scanner.empty()) GTEST_SKIP() << "ardour is not installed (scripts/setup installs it)";
  const fs::path program = scanner.substr(0, scanner.find('\n'));
  testing_support::TempDir home;
  const std::string printed = output_of("HOME='" + home.path().string() + "' LD_LIBRARY_PATH='" +
                                        program.parent_path().string() + "' '" + program.string() +
                                        "' -f '" BRISQUEL_PLUGIN_BUNDLE "' 2>&1");
  EXPECT_NE(printed.find("Found Plugin: Brisquel"), std::string::npos) << printed;
  std::string record;
  for (const auto& entry : fs::recursive_directory_iterator(home.path()))
    if (entry.path().extension() == ".v3i") record = output_of("cat '" + entry.path().string() + "'");
  EXPECT_NE(record.find(R"(category="Instrument|Fx")"), std::string::npos) << printed << record;
}

}  // namespace
