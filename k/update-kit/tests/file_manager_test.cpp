#include "update/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "support/files.h"
#include "support/processes.h"
#include "support/scoped_env.h"
#include "testing/temp_dir.h"

namespace update {
namespace {

using update_test::read_file;
using update_test::wait_for_file;

using namespace std::chrono_literals;

// A stand-in program on $PATH that writes its arguments, one per line, to `record`
// and ends with `status`.
void fake_program(const std::filesystem::path& folder, const std::string& name,
                  const std::filesystem::path& record, int status) {
  const auto path = folder / name;
  std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << "'\nexit "
                      << status << "\n";
  ::chmod(path.c_str(), 0700);
}

TEST(FileUri, EncodesEverythingButUnreservedBytesAndSlashes) {
  EXPECT_EQ(file_uri("/tmp/a b,c%/Tamblin-1.4.0~x_y.AppImage"),
            "file:///tmp/a%20b%2Cc%25/Tamblin-1.4.0~x_y.AppImage");
  EXPECT_EQ(file_uri("/t/\xC3\xA9\n"), "file:///t/%C3%A9%0A");
}

TEST(ShowInFileManager, AsksTheFileManagerServiceThenFallsBackToTheFolder) {
  testing_support::TempDir dir;
  const auto bin = dir / "bin";
  std::filesystem::create_directory(bin);
  const auto installer = dir / "a b,c" / "tamblin-1.4.0-linux-x64.AppImage";
  update_test::ScopedEnv env;
  env.set("PATH", bin.c_str());
  // Every program the call starts carries the mark, one left in the background too.
  constexpr const char* kMark = "ORVATH_FILE_MANAGER_TEST=started";
  env.set("ORVATH_FILE_MANAGER_TEST", "started");

  // The service answers: only D-Bus is asked, with the file's URI.
  fake_program(bin, "dbus-send", dir / "dbus-args", 0);
  fake_program(bin, "xdg-open", dir / "open-args", 0);
  ASSERT_TRUE(show_in_file_manager(installer).has_value());
  EXPECT_EQ(read_file(dir / "dbus-args"),
            "--session\n--print-reply\n--reply-timeout=2000\n"
            "--dest=org.freedesktop.FileManager1\n--type=method_call\n"
            "/org/freedesktop/FileManager1\norg.freedesktop.FileManager1.ShowItems\n"
            "array:string:" +
                file_uri(installer) + "\nstring:\n");
  // The event that every program the call started has ended: nothing opened the folder.
  EXPECT_TRUE(update_test::eventually([&] { return update_test::processes_with(kMark).empty(); }));
  EXPECT_FALSE(std::filesystem::exists(dir / "open-args"));

  // No service: the folder is opened instead.
  fake_program(bin, "dbus-send", dir / "dbus-args", 1);
  ASSERT_TRUE(show_in_file_manager(installer).has_value());
  ASSERT_TRUE(wait_for_file(dir / "open-args"));
  EXPECT_EQ(read_file(dir / "open-args"), installer.parent_path().string() + "\n");

  // Neither program exists.
  std::filesystem::remove(bin / "dbus-send");
  std::filesystem::remove(bin / "xdg-open");
  EXPECT_EQ(show_in_file_manager(installer).error(),
            "No file manager could show " + installer.string() + ".");
}

}  // namespace
}  // namespace update
