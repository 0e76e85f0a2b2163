// The probe protocol from both sides: /bin/sh scripts stand in for children that
// misbehave at the protocol level, the real probe child runs the test plug-in.

#include "vst3host/probe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "discovery/reply.h"
#include "test_plugin/bundle.h"
#include "testing/temp_dir.h"

// Checks how a host learns which classes a VST3 bundle holds by running a separate process that
// writes one JSON reply to a pipe on its descriptor 0. The fixture turns a shell body into an
// executable child and hands it to probe_bundle, so reply size, JSON shape, exit status, signals
// and time-outs can be produced one at a time and compared with the exact error text. Other tests
// start the real child through probe_bundle, the shell or posix_spawn, mostly on bundles from
// make_bundle. The reply encoder and decoder are also called directly, with no process at all.
extern char** environ;

namespace vst3host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_plugin::make_bundle;

// Comes from a macro that must be defined when this file is compiled; the tests built on shell
// scripts do not use it.
const fs::path kChild = VST3_PROBE_CHILD;

class Probe : public ::testing::Test {
 protected:
  Probe() {
    // A bundle that resolves; the scripts never look at it.
    fs::create_directories(dir / "Stub.vst3" / "Contents" / "x86_64-linux");
    // The unnamed stream creates an empty Stub.so and closes it at once. The file has to exist so
    // that the parent can resolve a module path, but it could not be loaded.
    std::ofstream(dir / "Stub.vst3" / "Contents" / "x86_64-linux" / "Stub.so");
  }

  // A child that runs `body` with the reply pipe on descriptor 0.
  fs::path script(const std::string& name, const std::string& body) {
    const fs::path file = dir / name;
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the launch. Linux refuses to execute a file that is still open for
    // writing.
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    // A newly written file has no execute permission; without this the launch itself would fail
    // and hide the outcome a test is after.
    fs::permissions(file, fs::perms::owner_all);
    return file;
  }

  std::expected<std::vector<PluginDescriptor>, Vst3ScanError> probe_with(
      const std::string& body, std::chrono::nanoseconds timeout = 8s) {
    // The counter gives each script its own name, child0.sh, child1.sh and so on, so a test that
    // loops over many cases does not rewrite an earlier script.
    return probe_bundle({script("child" + std::to_string(n++) + ".sh", body), timeout},
                        dir / "Stub.vst3");
  }

  // Members are built before the constructor body runs, and that body already creates the stub
  // bundle in here.
  testing_support::TempDir dir;
  int n = 0;
};

// printf of a reply padded with spaces (which a reply may end with) to `size` bytes.
std::string padded_reply(const std::string& json, std::size_t size) {
  // The JSON goes out first, then head supplies the missing number of zero bytes and tr turns them
  // into spaces. For a 32-byte reply and a size of 4194304 that is 4194272 spaces. The size must
  // not be below the JSON's length, as the subtraction is unsigned, and the JSON must hold no
  // single quote, which would end the shell's string.
  return "printf '%s' '" + json + "' >&0\n{ head -c " + std::to_string(size - json.size()) +
         " /dev/zero | tr '\\0' ' '; } >&0";
}

TEST_F(Probe, ParentTurnsEachChildOutcomeIntoItsText) {
  // This is 32 characters long, and its first 29 end just after the bracket that opens the Ok
  // list. Rows below cut it there, insert a class and close the list and both objects themselves.
  const std::string empty_ok = R"({"version":1,"result":{"Ok":[]}})";
  // The closing brace is left off so that a row can add keys. The 29 characters before it and
  // these 101 make 130, the orvath_product_id entry with its two commas takes 26 more, and so the
  // quote that opens "extra" stands at column 157.
  const std::string cls = R"({"uid":"00112233445566778899aabbccddeeff","name":"N","vendor":"V",)"
                          R"("version":"1","sub_categories":"Fx")";
  struct Case {
    const char* name;
    std::string body;
    std::string text;  // empty: accepted
  };
  // Both "exit 0" and "exit 3" write nothing, yet only the first is reported as bad JSON: a
  // failing exit status takes precedence over the reply. The columns can be counted by hand; in
  // the last row the reply fills columns 1 to 32, the space is 33 and the x is 34.
  const Case cases[] = {
      {"exactly the limit", padded_reply(empty_ok, 4194304), ""},
      {"one byte more", padded_reply(empty_ok, 4194305),
       "VST3 scanner reply exceeded 4194304 bytes"},
      {"version 2", R"(printf '{"version":2,"result":{"Ok":[]}}' >&0)",
       "invalid VST3 scanner reply: unsupported version 2"},
      {"inspection error", R"(printf '{"version":1,"result":{"Err":"no factory"}}' >&0)",
       "VST3 factory inspection failed: no factory"},
      {"extra class key",
       "printf '%s' '" + empty_ok.substr(0, 29) + cls +
           R"(,"orvath_product_id":null,"extra":1}]}}' >&0)",
       "invalid VST3 scanner reply: unknown field `extra`, expected one of `uid`, `name`, "
       "`vendor`, `version`, `sub_categories`, `orvath_product_id` at line 1 column 157"},
      {"duplicate key", R"(printf '{"version":1,"version":1,"result":{"Ok":[]}}' >&0)",
       "invalid VST3 scanner reply: duplicate field `version` at line 1 column 14"},
      {"missing key", R"(printf '{"version":1}' >&0)",
       "invalid VST3 scanner reply: missing field `result` at line 1 column 13"},
      {"bad uid",
       "printf '%s' '" + empty_ok.substr(0, 29) +
           R"({"uid":"xyz","name":"","vendor":"","version":"","sub_categories":""}]}}' >&0)",
       "invalid VST3 scanner reply: invalid VST3 UID string: xyz"},
      {"nothing written", "exit 0",
       "invalid VST3 scanner reply: EOF while parsing a value at line "
       "1 column 1"},
      {"exit code", "exit 3", "VST3 scanner exited with exit code: 3"},
      {"crash", "kill -SEGV $$", "VST3 scanner exited with signal: 11 (SIGSEGV)"},
      {"trailing text", "printf '%s x' '" + empty_ok + "' >&0",
       "invalid VST3 scanner reply: trailing characters at line 1 column 34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = probe_with(c.body);
    if (c.text.empty()) {
      // GoogleTest evaluates the streamed text only when the check fails, so error() is not called
      // on a result that holds a value.
      EXPECT_TRUE(r) << to_string(r.error());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(to_string(r.error()), c.text);
    }
  }
}

// The uid is passed on exactly as written, with its leading space and capitals. The category is
// not in the reply and is filled in by the parent, as are the two paths. A class without
// orvath_product_id gets no value for it, and empty strings are accepted.
TEST_F(Probe, ClassesBecomeDescriptorsOfTheProbedBundle) {
  auto r = probe_with(
      R"(printf '{"version":1,"result":{"Ok":[)"
      R"({"uid":" 00112233445566778899AABBCCDDEEFF","name":"N","vendor":"V","version":"1","sub_categories":"Fx"},)"
      R"({"uid":"ffeeddccbbaa99887766554433221100","name":"M","vendor":"","version":"","sub_categories":"","orvath_product_id":"p"}]}}' >&0)");
  ASSERT_TRUE(r) << to_string(r.error());
  const fs::path bundle = dir / "Stub.vst3";
  const fs::path module = bundle / "Contents" / "x86_64-linux" / "Stub.so";
  EXPECT_EQ(
      *r, (std::vector<PluginDescriptor>{{" 00112233445566778899AABBCCDDEEFF", "N", "V", "1",
                                          "Audio Module Class", "Fx", bundle, module, std::nullopt},
                                         {"ffeeddccbbaa99887766554433221100", "M", "", "",
                                          "Audio Module Class", "", bundle, module, "p"}}));
}

TEST_F(Probe, MoreThan4096ClassesAreRefused) {
  std::string classes;
  // One class more than the limit. Each takes 97 characters plus a comma, about 400 kB in all, so
  // the reply stays far below the 4194304-byte limit and it is the class count that refuses it.
  for (int i = 0; i < 4097; ++i) {
    classes += i == 0 ? "" : ",";
    classes +=
        R"({"uid":"00112233445566778899aabbccddeeff","name":"","vendor":"","version":"","sub_categories":""})";
  }
  const std::string reply = R"({"version":1,"result":{"Ok":[)" + classes + "]}}";
  auto r = decode_probe_reply(reply, "/b", "/m");
  ASSERT_FALSE(r);
  EXPECT_EQ(to_string(r.error()), "invalid VST3 scanner reply: too many classes");
}

// The state letter of a process, or 0 when it is gone.
char process_state(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return 0;
  // The line reads like "1234 (sleep) S 1 ...". The name in parentheses may itself hold spaces or
  // a closing parenthesis, so the search runs from the end; the state letter follows two
  // characters after the last one.
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

TEST_F(Probe, ASleeperIsKilledWithWhatItStartedAtTheTimeOut) {
  const fs::path pid_file = dir / "sleeper.pid";
  const auto start = std::chrono::steady_clock::now();
  // The shell starts a grandchild, records its process id and then waits, so both are alive when
  // the 300 ms run out. Without the wait the shell would exit early and be reported for its empty
  // reply.
  auto r = probe_with("sleep 30 &\necho $! > '" + pid_file.string() + "'\nwait", 300ms);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(to_string(r.error()), "VST3 scan timed out after 300ms");
  // The bound lies well below the 30 seconds of the sleep, so a parent that waited for the sleeper
  // to finish would fail here.
  EXPECT_LT(took, 5s);

  std::string pid;
  std::ifstream(pid_file) >> pid;
  // An empty id would make the path below name no process, and the missing file would pass for a
  // dead grandchild.
  ASSERT_FALSE(pid.empty());
  // The grandchild went with the child's process group (a zombie is dead already).
  char state = process_state(pid);
  // A killed process can stay visible for a moment, so this polls for up to 200 times 10 ms, or 2
  // seconds, before giving a verdict.
  for (int i = 0; i < 200 && state != 0 && state != 'Z'; ++i) {
    std::this_thread::sleep_for(10ms);
    state = process_state(pid);
  }
  EXPECT_TRUE(state == 0 || state == 'Z') << state;
}

TEST_F(Probe, LaunchAndPathFailuresHaveTheirTexts) {
  auto missing = probe_bundle({dir / "no-such-program", 1s}, dir / "Stub.vst3");
  ASSERT_FALSE(missing);
  EXPECT_EQ(to_string(missing.error()), "could not launch VST3 scanner " +
                                            (dir / "no-such-program").string() +
                                            ": No such file or directory (os error 2)");
  // The child program is a valid one here and in the next call, so the error comes from the bundle
  // path. An empty path gives error 22, while a path that does not exist gets a text naming the
  // bundle.
  auto empty = probe_bundle({kChild, 1s}, "");
  ASSERT_FALSE(empty);
  EXPECT_EQ(to_string(empty.error()), "VST3 scanner I/O: Invalid argument (os error 22)");
  auto no_module = probe_bundle({kChild, 1s}, dir / "Missing.vst3");
  ASSERT_FALSE(no_module);
  EXPECT_EQ(to_string(no_module.error()),
            "VST3 bundle not found at " + (dir / "Missing.vst3").string());
}

TEST(ProbeDuration, WritesTheLargestWholeUnit) {
  struct Case {
    std::chrono::nanoseconds d;
    const char* text;
  };
  // The unit is the largest one that gives at least 1, with a decimal fraction if needed: 1500ms
  // becomes 1.5s and 1250us becomes 1.25ms. Seconds are the top unit, so 61s is not split into
  // minutes, and zero falls to nanoseconds.
  const Case cases[] = {{8s, "8s"},       {300ms, "300ms"}, {1500ms, "1.5s"}, {1250us, "1.25ms"},
                        {250us, "250µs"}, {7ns, "7ns"},     {0ns, "0ns"},     {61s, "61s"}};
  for (const Case& c : cases) EXPECT_EQ(format_duration(c.d), c.text);
}

// The real child, end to end, on test plug-in bundles.
TEST_F(Probe, ChildAnswersForTheTestPlugin) {
  struct Case {
    const char* name;
    std::string config;
    std::chrono::nanoseconds timeout;
    std::string text;  // empty: one class listed
  };
  // Only the hanging row has a short time-out, because it has to run to its end; the others get 8
  // seconds so that a slow machine does not turn them into time-outs.
  const Case cases[] = {
      {"Noise", R"({"noise": "hello from the plug-in\n"})", 8s, ""},
      {"Crash", R"({"module_entry": "crash"})", 8s,
       "VST3 scanner exited with signal: 11 (SIGSEGV)"},
      {"Hang", R"({"module_entry": "hang"})", 300ms, "VST3 scan timed out after 300ms"},
      {"Refuses", R"({"module_entry": "false"})", 8s,
       "VST3 factory inspection failed: failed to load VST3 library {module}: ModuleEntry "
       "returned false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto b = make_bundle(dir.path(), c.name, c.config);
    auto r = probe_bundle({kChild, c.timeout}, b.bundle);
    if (c.text.empty()) {
      ASSERT_TRUE(r) << to_string(r.error());
      ASSERT_EQ(r->size(), 1u);
      EXPECT_EQ(r->front().name, "Test Plugin 0");
      EXPECT_EQ(r->front().module_path, b.module);
    } else {
      ASSERT_FALSE(r);
      // The module path is known only once the bundle has been made, so the table holds the
      // 8-character mark {module}, which is replaced in a copy of the text.
      std::string text = c.text;
      if (auto at = text.find("{module}"); at != std::string::npos)
        text.replace(at, 8, b.module.string());
      EXPECT_EQ(to_string(r.error()), text);
    }
  }
}

// Runs the child through the shell; answers its exit code and what it printed.
std::pair<int, std::string> run_child(const std::string& args) {
  testing_support::TempDir out;
  const std::string file = (out / "out.txt").string();
  // The arguments are pasted in unquoted, so a row may carry its own "</dev/null" redirection; for
  // the same reason a path with a space would be split in two.
  const int status = std::system((kChild.string() + " " + args + " >'" + file + "' 2>&1").c_str());
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

TEST_F(Probe, ChildChecksItsArgumentsAndChannelBeforeAnything) {
  const std::string b = (dir / "Stub.vst3").string();
  const std::string m = (dir / "Stub.vst3" / "Contents" / "x86_64-linux" / "Stub.so").string();
  struct Case {
    std::string args;
    int code;
  };
  // Code 2 means bad arguments, 1 a descriptor 0 that is not a pipe, and 64 an unknown or absent
  // request. The number 18446744073709551616 is 2 to the power 64, one more than an unsigned
  // 64-bit integer holds. The row with 4.8e4 and +512 ends with 1, which shows that both spellings
  // passed the argument check.
  const Case cases[] = {
      {"--vst3-probe a", 2},
      {"--vst3-probe a b c", 2},
      {"--vst3-probe " + b + " " + m + " </dev/null", 1},
      {"--vst3-presets " + b + " " + m + " 00112233445566778899aabbccddeeff Host 48000", 2},
      {"--vst3-presets " + b + " " + m + " 00112233445566778899aabbccddeeff Host x 512", 2},
      {"--vst3-presets " + b + " " + m + " 00112233445566778899aabbccddeeff Host 48000 -1", 2},
      {"--vst3-presets " + b + " " + m + " 00112233445566778899aabbccddeeff Host 48000 +", 2},
      {"--vst3-presets " + b + " " + m +
           " 00112233445566778899aabbccddeeff Host 48000 18446744073709551616",
       2},
      {"--vst3-presets " + b + " " + m +
           " 00112233445566778899aabbccddeeff Host 4.8e4 +512 "
           "</dev/null",
       1},
      {"--vst3-probe-other", 64},
      {"", 64},
  };
  for (const Case& c : cases) {
    const auto [code, printed] = run_child(c.args);
    EXPECT_EQ(code, c.code) << c.args;
    EXPECT_EQ(printed, "") << c.args;
  }
}

TEST_F(Probe, ChildWhoseParentHasGoneEndsWithExitCode1) {
  const auto b = make_bundle(dir.path(), "Orphan");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody will ever read the reply
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The write end becomes the child's descriptor 0, where it looks for its reply channel. With the
  // read end closed beforehand, its first write there must fail.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
  // posix_spawn takes pointers to writable characters, so each argument needs a string of its own
  // that outlives the call.
  std::string flag = "--vst3-probe", bundle = b.bundle.string(), module = b.module.string();
  std::string program = kChild.string();
  char* argv[] = {program.data(), flag.data(), bundle.data(), module.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));  // not killed by SIGPIPE
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(Probe, PresetRequestFindsTheClassFirst) {
  const auto b =
      make_bundle(dir.path(), "Presets",
                  R"({"classes": [{"uid": "00112233445566778899aabbccddeeff", "name": "P"}]})");
  const auto ask = [&](const std::string& uid) {
    const std::string out = (dir / "reply.json").string();
    // Every call uses the same path, and mkfifo fails on an existing file, hence the rm at the
    // start of the script. Opening the FIFO blocks until both ends are there, so the reader must
    // run in the background before the child starts.
    const std::string fifo = (dir / "fifo").string();
    // The child insists on a pipe: a FIFO whose reader copies the reply into a file.
    const std::string script =
        "rm -f '" + fifo + "'; mkfifo '" + fifo + "' && { cat '" + fifo + "' > '" + out +
        "' & } && '" + kChild.string() + "' --vst3-presets '" + b.bundle.string() + "' '" +
        b.module.string() + "' '" + uid + "' Host 48000 512 0>'" + fifo + "' >/dev/null 2>&1; wait";
    // The last command is wait, which lets the reader finish so that the file is complete. The
    // status seen here is that of wait and not the child's; the reply text carries the verdict.
    EXPECT_EQ(std::system(script.c_str()), 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // The class was declared with a lowercase uid and is found by its uppercase spelling. An unknown
  // but well-formed uid and a malformed one get different errors.
  EXPECT_EQ(ask("00112233445566778899AABBCCDDEEFF"),
            R"({"version":1,"result":{"Ok":{"presets":[]}}})");
  EXPECT_EQ(
      ask("ffeeddccbbaa99887766554433221100"),
      R"({"version":1,"result":{"Err":"VST3 class ffeeddccbbaa99887766554433221100 was not found in module"}})");
  EXPECT_EQ(ask("xyz"), R"({"version":1,"result":{"Err":"invalid VST3 UID string: xyz"}})");
}

TEST(ProbeReply, ChildKeepsItsReplyWithinTheLimit) {
  PluginDescriptor d{"00112233445566778899aabbccddeeff",
                     "N",
                     "V",
                     "1",
                     "Audio Module Class",
                     "Fx",
                     "/b",
                     "/m",
                     std::nullopt};
  EXPECT_EQ(encode_reply_ok(factory_classes_value({d})),
            R"({"version":1,"result":{"Ok":[{"uid":"00112233445566778899aabbccddeeff","name":"N",)"
            R"("vendor":"V","version":"1","sub_categories":"Fx","orvath_product_id":null}]}})");
  // The name alone is as long as the whole reply may be, so the JSON around it takes it over the
  // limit. The encoder then answers with a short error that the parent can still read.
  d.name = std::string(kMaxReplyBytes, 'x');
  EXPECT_EQ(
      encode_reply_ok(factory_classes_value({d})),
      R"({"version":1,"result":{"Err":"VST3 factory metadata exceeds the reply size limit"}})");
  // The byte FF cannot occur in UTF-8, so it is replaced by U+FFFD, written as the bytes EF BF BD,
  // and the reply remains valid JSON text.
  EXPECT_EQ(encode_reply_err("bad \xff path"),
            "{\"version\":1,\"result\":{\"Err\":\"bad \xEF\xBF\xBD path\"}}");
}

}  // namespace
}  // namespace vst3host
