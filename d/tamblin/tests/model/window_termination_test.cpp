// The built program under a virtual X server, ended the way a logout, `kill` or Ctrl+C
// in a terminal ends a Linux program: it goes at once, with exit code 0, also with
// unsaved edits and the unsaved-changes prompt up.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codec/wav_export.h"
#include "testing/setup_tools.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"
#include "testing/virtual_display.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

extern char** environ;

namespace tamblin::app {
namespace {

// A window listed by the server can be gone by the time it is asked about (the
// program replaces its first window while it starts): such a request's error
// means "not this one", where Xlib's default handler would end the test binary
// and leave the program it started running.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// The window of this X class, if one is mapped.
std::optional<Window> find_window(Display* x, std::string_view app_class) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return {};
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XClassHint hint{};
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable &&
        XGetClassHint(x, children[i], &hint)) {
      if ((hint.res_name && app_class == hint.res_name) ||
          (hint.res_class && app_class == hint.res_class))
        found = children[i];
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  return found;
}

// The window's UTF-8 title.
std::string window_title(Display* x, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(x, "UTF8_STRING", False), &type, &format, &items, &after,
                         &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  return title;
}

// Keys typed as a user types them, through the server's test extension (no headers
// here: the library is loaded by name).
class TypedKeys {
 public:
  TypedKeys() : library_(dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL)) {
    if (library_) fake_ = reinterpret_cast<Fake>(dlsym(library_, "XTestFakeKeyEvent"));
  }
  ~TypedKeys() {
    if (library_) dlclose(library_);
  }
  bool available() const { return fake_ != nullptr; }
  // Presses the keys in order, then releases them in reverse.
  void chord(Display* x, std::initializer_list<KeySym> keys) {
    for (KeySym k : keys) fake_(x, XKeysymToKeycode(x, k), True, 0);
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
      fake_(x, XKeysymToKeycode(x, *k), False, 0);
    XFlush(x);
  }

 private:
  using Fake = int (*)(Display*, unsigned int, int, unsigned long);
  void* library_ = nullptr;
  Fake fake_ = nullptr;
};

// Polls for the child's end at most `seconds`: its wait status, none when it runs on.
std::optional<int> wait_for_exit(pid_t pid, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Frames until `done` holds, at most `seconds` of them.
bool poll_until(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(WindowTermination, TermAndIntEndTheProgramAtTheUnsavedChangesPrompt) {
#if defined(__SANITIZE_THREAD__)
  // The thread sanitizer holds a signal back until the receiving thread reaches one
  // of its interception points, so a sanitizer build of the program does not show
  // how promptly the real one ends; the loop's own ending is tested in process.
  GTEST_SKIP() << "a thread-sanitizer build of the program delays its signals";
#endif
  TypedKeys keys;
  if (!keys.available()) SUITE_MISSING_SETUP_TOOL("the X test extension's library");
  auto display = testing_support::VirtualDisplay::start(1280, 800);
  if (!display) SUITE_MISSING_SETUP_TOOL("a virtual display (" << display.error() << ")");
  testing_support::TempDir dir;
  const std::string song = (dir / "Song.wav").string();
  const auto tone = testing_support::sine(330.0, 44100, 44100, 0.4);
  ASSERT_TRUE(codec::write_wav_export(
      song, pcm::AudioBuffer(pcm::ChannelLayout::stereo(),
                             testing_support::interleave({tone, tone}), 44100)));
  // A profile of its own; no sound card.
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  Display* x = XOpenDisplay(display->display().c_str());
  ASSERT_NE(x, nullptr);
  struct ErrorHandlerScope {
    XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    ~ErrorHandlerScope() { XSetErrorHandler(previous); }
  } ignore_vanished_windows;
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
    std::vector<char*> argv = {const_cast<char*>(TAMBLIN_PROGRAM), const_cast<char*>(song.c_str()),
                               nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, TAMBLIN_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
    std::optional<Window> window;
    const bool opened = poll_until(
        [&] { return (window = find_window(x, "com.orvathsoftware.tamblin")).has_value(); }, 30.0);
    // The song is open once the title names it; then "-" edits it (the title's bullet)
    // and Ctrl+Q asks about the edit. Without a window manager the keys go to the
    // window under the pointer.
    const bool edited = opened && [&] {
      XWarpPointer(x, 0, *window, 0, 0, 0, 0, 400, 300);
      XFlush(x);
      if (!poll_until(
              [&] { return window_title(x, *window).find("Song.wav") != std::string::npos; }, 30.0))
        return false;
      return poll_until(
          [&] {
            keys.chord(x, {XK_minus});
            return poll_until([&] { return window_title(x, *window).ends_with("\u2022"); }, 1.0);
          },
          10.0);
    }();
    if (edited) keys.chord(x, {XK_Control_L, XK_q});
    EXPECT_TRUE(opened) << "the window opened";
    EXPECT_TRUE(edited) << "the song was opened and edited";
    ASSERT_EQ(kill(pid, signal), 0);
    const std::optional<int> status = wait_for_exit(pid, 10.0);
    if (!status) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      FAIL() << "the program kept running";
    }
    ASSERT_TRUE(WIFEXITED(*status)) << "it ended by the signal's default, not on its own";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(std::filesystem::exists(song)) << "nothing saved is touched";
  }
  XCloseDisplay(x);
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tamblin::app
