// Program lists of hosted instances, read directly and through the probe child's
// "--vst3-presets" request.

#include "vst3host/program_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "test_plugin/bundle.h"
#include "testing/temp_dir.h"
#include "vst3host/hosted_plugin.h"

namespace vst3host {
namespace {

namespace fs = std::filesystem;

// Checks which programs (presets) a plug-in instance is reported to have. A test describes an
// instance in JSON, the fixture builds a bundle from it, and the list is then taken in one of two
// ways: in this process, by loading the module, creating the plug-in and calling list_programs, or
// from a probe child that sends its reply through a FIFO. Both ways return plain text, a JSON
// document or an error, so a test compares one string.
const fs::path kChild = VST3_PROBE_CHILD;

class ProgramList : public ::testing::Test {
 protected:
  test_plugin::TestBundle bundle(const std::string& instance_json) {
    // Each call makes a bundle with a new name, so one test can use several. The argument is
    // pasted in as the value of "instance" and must be a complete JSON value.
    return test_plugin::make_bundle(dir.path(), "Programs" + std::to_string(n++),
                                    R"({"classes": [{"uid": ")" + std::string(kUid) +
                                        R"("}], "instance": )" + instance_json + "}");
  }

  // The JSON of the programs of an instance of the bundle's class, or the error text.
  std::string listed(const std::string& instance_json) {
    const auto b = bundle(instance_json);
    auto module = SharedModule::load(b.module);
    // Failures come back as their text in place of the JSON, which lets one table column hold
    // either outcome.
    if (!module) return to_string(module.error());
    auto classes = list_factory_classes((*module)->factory(), b.bundle, b.module, {});
    // The bundle declares a single class, so the first entry is the one under test.
    auto plugin = HostedPlugin::create(*module, classes->at(0), "Tamblin", {});
    if (!plugin) return to_string(plugin.error());
    auto programs =
        list_programs((*plugin)->component(), (*plugin)->controller(), kMaxListedPrograms);
    if (!programs) return to_string(programs.error());
    return base::json::write(programs_value(*programs)).value();
  }

  // The reply of a probe child asked for the programs of `uid`.
  std::string presets_reply(const test_plugin::TestBundle& b, const std::string& uid,
                            const std::string& rate = "48000", const std::string& block = "512") {
    // Rate and block size arrive as text and go to the child unchanged, so a test can try
    // spellings such as "+44100". They stand unquoted in the script and must each be one shell
    // word.
    const std::string out = (dir / "reply.json").string();
    const std::string fifo = (dir / "fifo").string();
    // The child insists on a pipe: a FIFO whose reader copies the reply into a file.
    const std::string script = "rm -f '" + fifo + "'; mkfifo '" + fifo + "' && { cat '" + fifo +
                               "' > '" + out + "' & } && '" + kChild.string() +
                               "' --vst3-presets '" + b.bundle.string() + "' '" +
                               b.module.string() + "' '" + uid + "' Tamblin " + rate + " " + block +
                               " 0>'" + fifo + "' >/dev/null 2>&1; wait";
    // The closing wait returns after the background reader has ended, so the file read next holds
    // the whole reply.
    EXPECT_EQ(std::system(script.c_str()), 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The uid of the one class that bundle() declares; tests may also ask for it in capitals.
  static constexpr const char* kUid = "00112233445566778899aabbccddeeff";
  testing_support::TempDir dir;
  int n = 0;
};

TEST_F(ProgramList, FirstListIsReadAndWritten) {
  struct Case {
    const char* name;
    std::string config;
    std::string json;
  };
  // The list id tells who answered: 7 unless the row gives the component its own id, 9. With both
  // present, 7 appears, so the controller was asked first. A program without a name is skipped but
  // keeps its place, so indices run 0, 1, 3, 4. The category counts as user whatever its case, but
  // "Users" does not match, and an empty category is left out. A missing or unreadable list gives
  // an empty result, while 8193 programs are an error and not a shortened list.
  const Case cases[] = {
      {"no unit info", R"({"units": "none"})", R"({"presets":[]})"},
      {"no lists", R"({"units": "controller", "program_lists": 0})", R"({"presets":[]})"},
      {"unreadable list", R"({"units": "controller", "list_info_fails": true})",
       R"({"presets":[]})"},
      {"negative count", R"({"units": "controller", "program_count": -3})", R"({"presets":[]})"},
      {"unreadable names are left out",
       R"({"units": "controller", "programs": [{"name": "Init", "category": "USER"},
           {"name": "Warm", "category": "user"}, {"category": "User"},
           {"name": "Bright", "category": "Users"}, {"name": "Plain", "category": ""}]})",
       R"({"presets":[{"index":0,"listId":7,"name":"Init","category":"USER","isUser":true},)"
       R"({"index":1,"listId":7,"name":"Warm","category":"user","isUser":true},)"
       R"({"index":3,"listId":7,"name":"Bright","category":"Users","isUser":false},)"
       R"({"index":4,"listId":7,"name":"Plain","isUser":false}]})"},
      {"component answers alone", R"({"units": "component", "component_list_id": 9,
           "programs": [{"name": "A"}]})",
       R"({"presets":[{"index":0,"listId":9,"name":"A","isUser":false}]})"},
      {"controller answers first", R"({"units": "both", "component_list_id": 9,
           "programs": [{"name": "A"}]})",
       R"({"presets":[{"index":0,"listId":7,"name":"A","isUser":false}]})"},
      {"single object", R"({"units": "component", "controller": "single",
           "programs": [{"name": "Ü \u00e9"}]})",
       R"({"presets":[{"index":0,"listId":7,"name":"Ü é","isUser":false}]})"},
      {"too many programs", R"({"units": "controller", "generated_programs": 8193})",
       "VST3 controller reported an unsupported program count of 8193"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listed(c.config), c.json);
  }
  // The limit itself is read.
  const std::string all = listed(R"({"units": "controller", "generated_programs": 8192})");
  // Indices start at 0, so program 8191 is the last of 8192. The closing brackets in the search
  // text show that nothing follows it.
  EXPECT_NE(all.find(R"({"index":8191,"listId":7,"name":"Program 8191","isUser":false}]})"),
            std::string::npos);
}

TEST_F(ProgramList, ProbeChildAnswersTheProgramsOfOneClass) {
  const auto b = bundle(R"({"units": "controller", "programs": [{"name": "A"}, {"name": "B"},
      {"category": "Lost"}, {"name": "D", "category": "Factory"}]})");
  EXPECT_EQ(presets_reply(b, "00112233445566778899AABBCCDDEEFF"),
            R"({"version":1,"result":{"Ok":{"presets":[)"
            R"({"index":0,"listId":7,"name":"A","isUser":false},)"
            R"({"index":1,"listId":7,"name":"B","isUser":false},)"
            R"({"index":3,"listId":7,"name":"D","category":"Factory","isUser":false}]}}})");
  // A refusal inside the child travels as an Err result in an ordinary reply, with the same text
  // that list_programs gives when called directly.
  EXPECT_EQ(
      presets_reply(bundle(R"({"units": "component", "generated_programs": 8193})"), kUid),
      R"({"version":1,"result":{"Err":"VST3 controller reported an unsupported program count of 8193"}})");
  // The plug-in answers its initialize call with false, which is status 1 in the VST3 interface,
  // and no program is listed.
  EXPECT_EQ(
      presets_reply(bundle(R"({"initialize": "false"})"), kUid),
      R"({"version":1,"result":{"Err":"VST3 ABI call `IPluginBase::initialize` failed with status 1"}})");
  EXPECT_EQ(presets_reply(b, kUid, "7999.9"),
            R"({"version":1,"result":{"Err":"invalid audio configuration: invalid rate 7999.9"}})");
  // A leading plus sign is accepted in both numbers, and the programs are the same as at 48000 and
  // 512.
  EXPECT_EQ(presets_reply(b, kUid, "+44100", "+20000"),
            R"({"version":1,"result":{"Ok":{"presets":[)"
            R"({"index":0,"listId":7,"name":"A","isUser":false},)"
            R"({"index":1,"listId":7,"name":"B","isUser":false},)"
            R"({"index":3,"listId":7,"name":"D","category":"Factory","isUser":false}]}}})");
}

}  // namespace
}  // namespace vst3host
