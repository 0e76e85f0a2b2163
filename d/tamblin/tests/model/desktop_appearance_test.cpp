// The desktop's appearance through a fake XDG desktop portal on a private session bus:
// the answer at start, a change signal, the palette of the System appearance, and a
// bus without a portal.

#include "main/desktop_appearance.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "ostrel/theme/theme.h"
#include "state/editor/preferences.h"
#include "testing/setup_tools.h"
#include "ui/context.h"

// Handed to the spawned daemon so that it gets this process's environment. It stands outside the
// namespaces because it names the C library's global variable.
extern char** environ;

namespace tamblin::app {
namespace {

using namespace std::chrono_literals;

// A dbus-daemon of its own, stopped with the object.
class PrivateBus {
 public:
  // Starts the daemon and waits for the address it prints on its standard output, which is a pipe
  // to this process. Once a line has arrived the bus can be used. If a step fails the address
  // stays empty, and the tests check for that.
  PrivateBus() {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>("dbus-daemon"),
                    const_cast<char*>("--session"),
                    const_cast<char*>("--nofork"),
                    const_cast<char*>("--print-address=1"),
                    const_cast<char*>("--address=unix:tmpdir=/tmp"),
                    nullptr};
    // The call returns an error number on failure, and the pid is then unspecified, so it is set
    // back to -1 for the destructor.
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With this copy of the write end left open, fgets would wait for ever on a daemon that exits
    // without printing.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512] = {};
    if (f && pid_ > 0 && fgets(line, sizeof line, f)) address_ = line;
    // Closes out[0] too, as the stream has taken over the descriptor.
    if (f) fclose(f);
    // fgets keeps the line break, which is no part of the address.
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
      address_.pop_back();
  }
  ~PrivateBus() {
    // Needed because kill() with a pid of -1 signals every process the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Collects the ended daemon, so that no zombie process stays behind.
    waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// The portal's Settings interface with one value, answering on its own thread.
class FakePortal {
 public:
  // Opens a connection of its own instead of a shared one, since the watcher under test runs in
  // the same process. A connection opened by address has to be registered before it can ask for a
  // name. The name is requested before the thread starts, so the portal can be found as soon as
  // the object exists.
  FakePortal(const std::string& address, std::uint32_t scheme) : scheme_(scheme) {
    DBusError e;
    dbus_error_init(&e);
    c_ = dbus_connection_open_private(address.c_str(), &e);
    if (c_ && dbus_bus_register(c_, &e))
      dbus_bus_request_name(c_, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &e);
    dbus_error_free(&e);
    if (c_) thread_ = std::thread([this] { serve(); });
  }
  ~FakePortal() {
    // The order matters: the thread uses the connection until it is joined, so closing comes
    // after. A private connection must be closed before its last reference is dropped.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (c_) {
      dbus_connection_close(c_);
      dbus_connection_unref(c_);
    }
  }
  bool up() const { return c_ != nullptr; }
  int reads() const { return reads_; }
  // Changes the value and signals it, as the portal does when the desktop changes.
  void change(std::uint32_t scheme) {
    // The value is stored before the flag, so the serving thread can't see the flag and still send
    // the old value.
    scheme_ = scheme;
    signal_ = true;
  }

 private:
  // Writes the number as a variant, or as a variant inside a variant for the reply to Read. The
  // signal carries a single one. Containers are closed from the inside out.
  static void append_variant(DBusMessageIter* it, std::uint32_t v, bool twice) {
    DBusMessageIter outer, inner;
    if (twice) {
      dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "v", &outer);
      dbus_message_iter_open_container(&outer, DBUS_TYPE_VARIANT, "u", &inner);
      dbus_message_iter_append_basic(&inner, DBUS_TYPE_UINT32, &v);
      dbus_message_iter_close_container(&outer, &inner);
      dbus_message_iter_close_container(it, &outer);
    } else {
      dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "u", &outer);
      dbus_message_iter_append_basic(&outer, DBUS_TYPE_UINT32, &v);
      dbus_message_iter_close_container(it, &outer);
    }
  }
  void serve() {
    while (!stop_) {
      // Waits at most 20 ms, so a stop or a change from the test's thread is noticed soon even
      // when the bus is silent.
      dbus_connection_read_write(c_, 20);
      while (DBusMessage* m = dbus_connection_pop_message(c_)) {
        if (dbus_message_is_method_call(m, "org.freedesktop.portal.Settings", "Read")) {
          ++reads_;
          DBusMessage* reply = dbus_message_new_method_return(m);
          DBusMessageIter it;
          dbus_message_iter_init_append(reply, &it);
          append_variant(&it, scheme_, true);  // Read wraps the value twice
          // Only queues the reply, and the next dbus_connection_read_write() sends it. The queue
          // holds its own reference, so the one here can be dropped.
          dbus_connection_send(c_, reply, nullptr);
          dbus_message_unref(reply);
        }
        dbus_message_unref(m);
      }
      // Reads and clears the flag in one step, so each request is signalled once. Two changes
      // within one round become a single signal with the newer value.
      if (signal_.exchange(false)) {
        DBusMessage* s = dbus_message_new_signal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
        const char* ns = "org.freedesktop.appearance";
        const char* key = "color-scheme";
        DBusMessageIter it;
        dbus_message_iter_init_append(s, &it);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &ns);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &key);
        append_variant(&it, scheme_, false);
        dbus_connection_send(c_, s, nullptr);
        dbus_connection_flush(c_);
        dbus_message_unref(s);
      }
    }
  }

  DBusConnection* c_ = nullptr;
  // Atomic like the fields below it, because the test's thread and the serving thread both use
  // them without a lock.
  std::atomic<std::uint32_t> scheme_;
  std::atomic<bool> signal_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> reads_{0};
  std::thread thread_;
};

// Polls for about three seconds, 300 times 10 ms, and asks once more at the end, so a condition
// met during the last sleep still counts.
bool wait_for(const std::function<bool()>& done) {
  for (int i = 0; i < 300 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

// The palette the window's System appearance gives for a desktop answer.
bool system_palette_is_dark(ui::SystemTheme desktop) {
  // A fresh context for each call, so no earlier theme can affect the result.
  ui::Context ctx;
  ctx.set_system_theme(desktop);
  editor::apply_appearance(ctx, 1u);  // System, default accent
  return ostrel::Theme::for_ctx(ctx).dark;
}

// Only 1 and 2 carry a preference. 0 and a number outside the known values, such as 7, both give
// unknown.
TEST(DesktopAppearance, TheColourSchemeValues) {
  EXPECT_EQ(color_scheme_theme(0), ui::SystemTheme::unknown);
  EXPECT_EQ(color_scheme_theme(1), ui::SystemTheme::dark);
  EXPECT_EQ(color_scheme_theme(2), ui::SystemTheme::light);
  EXPECT_EQ(color_scheme_theme(7), ui::SystemTheme::unknown);
}

TEST(DesktopAppearance, AFakePortalAnsweringDarkGivesTheDarkPaletteAndItsChangesFollow) {
  PrivateBus bus;
  if (bus.address().empty()) SUITE_MISSING_SETUP_TOOL("dbus-daemon");
  FakePortal portal(bus.address(), 1);
  ASSERT_TRUE(portal.up());
  std::atomic<int> changes{0};
  // Created after the counter and the portal, so it is destroyed before them, and its callback
  // never outlives the counter it refers to.
  const auto watcher = DesktopAppearance::start([&] { ++changes; }, bus.address());
  ASSERT_TRUE(wait_for([&] { return watcher->current() == ui::SystemTheme::dark; }));
  // One read at the start is enough, as later changes arrive by signal.
  EXPECT_EQ(portal.reads(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(system_palette_is_dark(watcher->current()));

  portal.change(2);
  ASSERT_TRUE(wait_for([&] { return watcher->current() == ui::SystemTheme::light; }));
  // One call for the first answer and one for the change, so the callback runs once per new value.
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(system_palette_is_dark(watcher->current()));
}

TEST(DesktopAppearance, WithoutAPortalOrABusTheSystemAppearanceIsLight) {
  PrivateBus bus;
  if (bus.address().empty()) SUITE_MISSING_SETUP_TOOL("dbus-daemon");
  // The first address is a live bus on which nobody owns the portal's name, and the second has no
  // bus behind it. Both have to end the same way.
  for (const std::string& address : {bus.address(), std::string("unix:path=/nonexistent/bus")}) {
    SCOPED_TRACE(address);
    const auto watcher = DesktopAppearance::start({}, address);
    // Waits for settled() because unknown alone would not show that the lookup is over.
    ASSERT_TRUE(wait_for([&] { return watcher->settled(); }));
    EXPECT_EQ(watcher->current(), ui::SystemTheme::unknown);
    // An unknown desktop theme falls back to the light palette.
    EXPECT_FALSE(system_palette_is_dark(watcher->current()));
  }
}

}  // namespace
}  // namespace tamblin::app
