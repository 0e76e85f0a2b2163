/*
 * Tests the way from plug-in folders to a sorted list of classes: the search roots, telling
 * bundles from loose modules, the folder walk, finding the module inside a bundle, reading the
 * product id, and the full scan that probes modules through a child program. The folder trees are
 * built in temporary directories, with empty files where only the name counts. The last test scans
 * plug-ins installed on the machine instead.
 */
#include "vst3host/bundle_scanner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "base/program_path.h"
#include "test_plugin/bundle.h"
#include "testing/peak_memory.h"
#include "testing/setup_tools.h"
#include "testing/temp_dir.h"

namespace vst3host {
namespace {

namespace fs = std::filesystem;
using test_plugin::make_bundle;
using test_plugin::Variant;

const ProbeConfig kProbe{VST3_PROBE_CHILD, std::chrono::seconds(8)};

// Creates the missing parent folders first, since ofstream does not. An existing file is replaced
// by the new text.
void touch(const fs::path& file, std::string_view text = "") {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

std::vector<fs::path> sorted(std::vector<fs::path> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(BundleScanner, RootsFollowTheEnvironmentAndTheProgramFolder) {
  const char* saved = std::getenv("HOME");
  // Copied before setenv and unsetenv, which may change or free the string getenv returned.
  const std::string home = saved != nullptr ? saved : "";
  const fs::path plugins = *base::running_executable_folder() / "plugins";

  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(system_vst3_roots(), (std::vector<fs::path>{"/home/someone/.vst3", "/usr/lib/vst3",
                                                        "/usr/local/lib/vst3", plugins}));
  // With HOME set, its .vst3 folder comes first; unset, that root is left out rather than built
  // from an empty path.
  unsetenv("HOME");
  EXPECT_EQ(system_vst3_roots(),
            (std::vector<fs::path>{"/usr/lib/vst3", "/usr/local/lib/vst3", plugins}));
  // If HOME was unset at the start, the unsetenv above has already restored that state.
  if (saved != nullptr) setenv("HOME", home.c_str(), 1);

  EXPECT_EQ(program_plugin_path("Nattle"), plugins / "Nattle.vst3");
}

TEST(BundleScanner, RecognisesBundlesAndModulesByExtension) {
  testing_support::TempDir dir;
  // The same extensions appear on folders and on files, because the kind matters as much as the
  // name: the folder A.vst3 is a bundle, the file g.vst3 a module, the folder D.so neither.
  for (const char* d : {"A.vst3", "B.VST3", ".vst3", "C.vst3.bak", "D.so", "plain"})
    fs::create_directories(dir / d);
  for (const char* f : {"e.so", "F.So", "g.vst3", "h.dll", ".so", "i.so.1", "noext"})
    touch(dir / f);
  struct Case {
    const char* name;
    bool bundle, module;
  };
  // A leading dot starts a name, not an extension, so .vst3 and .so match nothing. Only the last
  // extension counts: i.so.1 ends in .1.
  const Case cases[] = {
      {"A.vst3", true, false},      {"B.VST3", true, false},        {".vst3", false, false},
      {"C.vst3.bak", false, false}, {"D.so", false, false},         {"plain", false, false},
      {"e.so", false, true},        {"F.So", false, true},          {"g.vst3", false, true},
      {"h.dll", false, false},      {".so", false, false},          {"i.so.1", false, false},
      {"noext", false, false},      {"missing.vst3", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_bundle_dir(dir / c.name), c.bundle) << c.name;
    EXPECT_EQ(is_module_file(dir / c.name), c.module) << c.name;
  }
  // With a trailing slash the path's own filename() is empty, yet the folder must still be
  // recognised.
  EXPECT_TRUE(is_bundle_dir((dir / "A.vst3").string() + "/"));
}

TEST(BundleScanner, WalkFindsBundlesFiveLevelsDownAndLooseModulesOnlyAtTheRoot) {
  testing_support::TempDir dir;
  const fs::path root = dir / "root";
  fs::create_directories(root / "A.vst3" / "Contents" / "Inner.vst3");  // never searched
  fs::create_directories(root / "sub" / "B.VST3");
  // Five.vst3 lies at level five (l1, l2, l3, l4, then the bundle) and is found; Six.vst3 has m1
  // to m5 above it and is one level too deep.
  fs::create_directories(root / "l1" / "l2" / "l3" / "l4" / "Five.vst3");
  fs::create_directories(root / "m1" / "m2" / "m3" / "m4" / "m5" / "Six.vst3");
  touch(root / "loose.so");
  touch(root / "sub" / "nested.so");
  touch(root / "notes.txt");

  std::vector<fs::path> found;
  collect_bundles(root, 0, found);
  EXPECT_EQ(sorted(found), sorted({root / "A.vst3", root / "loose.so", root / "sub" / "B.VST3",
                                   root / "l1" / "l2" / "l3" / "l4" / "Five.vst3"}));

  found.clear();
  collect_bundles(root / "A.vst3", 0, found);  // a root can itself be a bundle
  EXPECT_EQ(found, std::vector<fs::path>{root / "A.vst3"});
  found.clear();
  collect_bundles(dir / "missing", 0, found);
  EXPECT_TRUE(found.empty());
}

TEST(BundleScanner, ResolvesTheModuleInsideABundle) {
  testing_support::TempDir dir;
  const auto arch = [&](const char* bundle) { return dir / bundle / "Contents" / "x86_64-linux"; };
  // Two modules in one folder: the one named after the bundle wins, though Other.so sorts first.
  touch(arch("Stem.vst3") / "Other.so");
  touch(arch("Stem.vst3") / "Stem.so");
  touch(arch("Foo.vst3") / "readme.txt");
  touch(arch("Foo.vst3") / "Bar.so");
  // A folder with the right module name does not count as a module.
  fs::create_directories(arch("Dir.vst3") / "Dir.so");
  touch(arch("Text.vst3") / "readme.txt");
  // Only a module under x86_64-linux counts, so a 32-bit one leaves the bundle without a module.
  touch(dir / "Old.vst3" / "Contents" / "x86_32-linux" / "Old.so");
  touch(dir / "loose.so");

  struct Case {
    fs::path bundle;
    std::optional<fs::path> module;
  };
  const Case cases[] = {
      {dir / "Stem.vst3", arch("Stem.vst3") / "Stem.so"},
      {dir / "Foo.vst3", arch("Foo.vst3") / "Bar.so"},  // the listing fallback
      {dir / "loose.so", dir / "loose.so"},
      {dir / "Dir.vst3", std::nullopt},
      {dir / "Text.vst3", std::nullopt},
      {dir / "Old.vst3", std::nullopt},
      {dir / "Missing.vst3", std::nullopt},
  };
  for (const Case& c : cases) {
    auto r = resolve_bundle_module(c.bundle);
    if (c.module) {
      ASSERT_TRUE(r) << c.bundle;
      EXPECT_EQ(*r, *c.module);
    } else {
      ASSERT_FALSE(r) << c.bundle;
      EXPECT_EQ(to_string(r.error()), "VST3 bundle not found at " + c.bundle.string());
    }
  }
}

TEST(BundleScanner, ReadsTheProductIdOnlyFromValidMetadata) {
  testing_support::TempDir dir;
  struct Case {
    const char* text;
    std::optional<std::string> product;
  };
  // The schema must match exactly, case included, and product must be a string. An empty product
  // is still a value, distinct from none. Whitespace after the object is accepted, but other text
  // such as the x makes the whole file invalid.
  const Case cases[] = {
      {R"({"schema": "orvath.vst3-bundle.v1", "product": "dovrel", "build": 7})", "dovrel"},
      {"{\"schema\":\"orvath.vst3-bundle.v1\",\"product\":\"\"}\n\t ", ""},
      {R"({"schema": "Orvath.vst3-bundle.v1", "product": "dovrel"})", std::nullopt},
      {R"({"schema": "orvath.vst3-bundle.v1", "product": 3})", std::nullopt},
      {R"({"schema": "orvath.vst3-bundle.v1"})", std::nullopt},
      {R"({"product": "dovrel"})", std::nullopt},
      {R"({"schema": "orvath.vst3-bundle.v1", "product": "dovrel"} x)", std::nullopt},
      {R"(["orvath.vst3-bundle.v1", "dovrel"])", std::nullopt},
      {"", std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path bundle = dir / ("B" + std::to_string(n++) + ".vst3");
    touch(bundle / "Contents" / "Resources" / "build.json", c.text);
    EXPECT_EQ(read_bundle_product(bundle), c.product) << c.text;
  }
  EXPECT_EQ(read_bundle_product(dir / "None.vst3"), std::nullopt);
}

// Metadata that would block the reader (a hang here) or take its memory reads as
// none: a FIFO nobody writes, a link to an endless device, a sparse 3 GB file.
TEST(BundleScanner, MetadataThatIsNoSmallRegularFileReadsAsNone) {
  testing_support::TempDir dir;
  const auto metadata = [&](const char* name) {
    const fs::path file = dir / name / "Contents" / "Resources" / "build.json";
    fs::create_directories(file.parent_path());
    return file;
  };
  ASSERT_EQ(::mkfifo(metadata("Fifo.vst3").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", metadata("Zero.vst3"));
  {
    const fs::path sparse = metadata("Sparse.vst3");
    touch(sparse, R"({"schema": "orvath.vst3-bundle.v1", "product": "dovrel"})");
    // Extends the file to 3 GiB without writing the new part: valid metadata at the start, zeros
    // after it.
    fs::resize_file(sparse, std::uint64_t{3} << 30);
  }
  // The JSON text is 56 bytes long, so the padding brings the file to exactly the limit, which is
  // still accepted.
  touch(metadata("Limit.vst3"), R"({"schema": "orvath.vst3-bundle.v1", "product": "dovrel"})" +
                                    std::string(kMaxBundleMetadataBytes - 56, ' '));
  ASSERT_EQ(fs::file_size(dir / "Limit.vst3" / std::string(kBundleMetadataPath)),
            kMaxBundleMetadataBytes);
  EXPECT_EQ(read_bundle_product(dir / "Limit.vst3"), "dovrel");

  for (const char* name : {"Fifo.vst3", "Zero.vst3", "Sparse.vst3"}) {
    // Made anew for each file, so growth is measured per read; 16 MiB leaves room for noise but
    // not for loading 3 GB.
    testing_support::PeakMemory peak;
    EXPECT_EQ(read_bundle_product(dir / name), std::nullopt) << name;
    EXPECT_LT(peak.growth_bytes(), std::uint64_t{16} << 20) << name;
  }
}

TEST(BundleScanner, SortsByLowerCaseNameKeepingScanOrder) {
  std::vector<PluginDescriptor> classes;
  for (const char* name : {"beta", "Alpha", "alpha", "Ärger", "zeta", "ab", "abc", "AB"})
    classes.emplace_back().name = name;
  sort_by_name(classes);
  std::vector<std::string> names;
  for (const auto& d : classes) names.push_back(d.name);
  // "ä" (0xC3 0xA4) sorts after every ASCII letter; "ab" and "AB" keep their order.
  EXPECT_EQ(names, (std::vector<std::string>{"ab", "AB", "abc", "Alpha", "alpha", "beta", "zeta",
                                             "Ärger"}));
}

TEST(BundleScanner, ScanProbesEachBundleOnceAndKeepsTheFirstUid) {
  testing_support::TempDir dir;
  const fs::path a = dir / "a";
  const fs::path b = dir / "b";
  const auto one = make_bundle(
      a, "One", R"({"classes": [{"uid": "11111111111111111111111111111111", "name": "beta"}]})");
  // One.vst3 comes first in the scan, so its class keeps the uid of ones and the entry named "beta
  // again" is dropped.
  make_bundle(a, "Two", R"({"classes": [
      {"uid": "22222222222222222222222222222222", "name": "Alpha"},
      {"uid": "11111111111111111111111111111111", "name": "beta again"}]})");
  // A bundle without a module gives one error and does not stop the scan.
  fs::create_directories(a / "Empty.vst3" / "Contents");
  fs::copy_file(test_plugin::module_file(Variant::NoFactory), a / "NoFactory.so");
  const auto three = make_bundle(
      b, "Three", R"({"classes": [{"uid": "33333333333333333333333333333333", "name": "alpha"}]})");
  // One.vst3 again under a second path; the result still lists beta once, under the first path.
  fs::create_directory_symlink(one.bundle, b / "Link.vst3");
  // Probed twice, it would give its error twice.
  fs::create_directory_symlink(a / "Empty.vst3", b / "EmptyLink.vst3");

  // The missing root between the two adds neither a class nor an error.
  const std::vector<fs::path> roots = {a, dir / "missing", b};
  const ScanResult r = scan_bundles(roots, kProbe);
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& d : r.classes) found.emplace_back(d.name, d.bundle_path.filename().string());
  // Alpha and alpha are equal for the sort, so root order decides: Two.vst3 from a comes before
  // Three.vst3 from b.
  EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                       {"Alpha", "Two.vst3"}, {"alpha", "Three.vst3"}, {"beta", "One.vst3"}}));
  ASSERT_EQ(r.classes.size(), 3u);
  EXPECT_EQ(r.classes[1].bundle_path, three.bundle);
  EXPECT_EQ(r.classes[1].module_path, three.module);
  EXPECT_EQ(r.classes[1].category, "Audio Module Class");

  const std::string empty = (a / "Empty.vst3").string();
  const std::string loose = (a / "NoFactory.so").string();
  // Each error starts with the path scanned, and the message after it names that path again.
  EXPECT_EQ(r.errors, (std::vector<std::string>{
                          empty + ": VST3 bundle not found at " + empty,
                          loose +
                              ": VST3 factory inspection failed: VST3 module does not export "
                              "GetPluginFactory: " +
                              loose}));
}

TEST(BundleScanner, ScanFindsEveryClassOfTheInstalledZamPlugins) {
  if (!fs::exists("/usr/lib/vst3/ZamComp.vst3")) SUITE_MISSING_SETUP_TOOL("zam-plugins");
  const std::vector<fs::path> roots = {"/usr/lib/vst3"};
  const ScanResult r = scan_bundles(roots, kProbe);
  EXPECT_EQ(r.errors, std::vector<std::string>{});
  ASSERT_EQ(r.classes.size(), 17u);
  for (const auto& d : r.classes) {
    EXPECT_EQ(d.category, "Audio Module Class");
    EXPECT_TRUE(parse_class_uid(d.uid).has_value()) << d.uid;
    EXPECT_EQ(d.vendor, "Damien Zammit") << d.name;
    EXPECT_EQ(d.orvath_product_id, std::nullopt);
  }
  EXPECT_EQ(r.classes.front().name, "ZamAutoSat");  // before "ZaMaximX2": u < x
}

}  // namespace
}  // namespace vst3host
