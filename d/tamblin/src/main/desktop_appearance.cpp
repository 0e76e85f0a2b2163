/*
 * Watches the desktop's colour scheme over D-Bus on one background thread. The thread subscribes
 * to the change signal, reads the current value once, then polls for signals until it is told to
 * stop or the bus goes away. Both sources pass through the same decoding into an atomic that other
 * threads read, and the callback runs only when the stored theme changes.
 */
#include "main/desktop_appearance.h"

#include <dbus/dbus.h>

#include <string_view>

namespace tamblin::app {
namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr int kReadTimeoutMs = 5000;
// The longest an idle wait on the bus lasts before the loop looks at stop_ again.
constexpr int kPollMs = 200;

// The value inside `it`, through any number of variants (the portal's Read wraps the
// value once more than its signal does).
std::optional<std::uint32_t> read_scheme(DBusMessageIter* it) {
  // Four levels are looked at, so up to three variants may wrap the number: one nested in another
  // is found at depth 2, while a fourth wrapper gives nothing.
  for (int depth = 0; depth < 4; ++depth) {
    const int type = dbus_message_iter_get_arg_type(it);
    if (type == DBUS_TYPE_UINT32) {
      dbus_uint32_t v = 0;
      dbus_message_iter_get_basic(it, &v);
      return v;
    }
    if (type != DBUS_TYPE_VARIANT) return std::nullopt;
    DBusMessageIter inner;
    dbus_message_iter_recurse(it, &inner);
    *it = inner;
  }
  return std::nullopt;
}

// Ends the connection on every way out of run. libdbus wants a private connection closed before
// its last reference is dropped.
struct Connection {
  DBusConnection* c = nullptr;
  ~Connection() {
    if (!c) return;
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
};

}  // namespace

ui::SystemTheme color_scheme_theme(std::uint32_t value) noexcept {
  if (value == 1) return ui::SystemTheme::dark;
  if (value == 2) return ui::SystemTheme::light;
  return ui::SystemTheme::unknown;
}

std::unique_ptr<DesktopAppearance> DesktopAppearance::start(
    std::function<void()> changed, std::optional<std::string> bus_address) {
  std::unique_ptr<DesktopAppearance> a(new DesktopAppearance());
  // Stored before the thread starts, because the watcher reads it without a lock.
  a->changed_ = std::move(changed);
  a->thread_ = std::thread([p = a.get(), address = std::move(bus_address)]() mutable {
    p->run(std::move(address));
  });
  return a;
}

DesktopAppearance::~DesktopAppearance() {
  stop_ = true;
  // The thread holds a plain pointer to this object, so it must end before the members are
  // destroyed.
  if (thread_.joinable()) thread_.join();
}

void DesktopAppearance::publish(ui::SystemTheme theme) {
  // The new theme is stored before the callback runs, so current() called from there already
  // returns it. The start value is unknown, so a first answer of 0 calls nothing while 1 (dark)
  // does.
  const ui::SystemTheme before = current_.exchange(theme);
  if (before != theme && changed_) changed_();
}

void DesktopAppearance::run(std::optional<std::string> bus_address) {
  DBusError error;
  dbus_error_init(&error);
  Connection bus;
  // A private connection of this thread alone: nothing else in the process shares it.
  if (bus_address) {
    bus.c = dbus_connection_open_private(bus_address->c_str(), &error);
    // A connection opened by address has not yet introduced itself to the bus;
    // dbus_bus_get_private below does that itself.
    if (bus.c && !dbus_bus_register(bus.c, &error)) {
      dbus_connection_close(bus.c);
      dbus_connection_unref(bus.c);
      bus.c = nullptr;
    }
  } else {
    bus.c = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  }
  dbus_error_free(&error);
  if (!bus.c) {
    // Also set without a bus, so that waiting for the first answer ends; the theme stays unknown.
    settled_ = true;
    return;
  }
  // Connections from dbus_bus_get_private otherwise end the whole process when the bus
  // disconnects.
  dbus_connection_set_exit_on_disconnect(bus.c, FALSE);

  const std::string rule = std::string("type='signal',interface='") + kSettingsInterface +
                           "',member='SettingChanged',arg0='" + kNamespace + "',arg1='" + kKey +
                           "'";
  // Subscribed before the value is read, so a change made in between is queued for the loop below
  // and not missed.
  dbus_bus_add_match(bus.c, rule.c_str(), &error);
  dbus_error_free(&error);

  if (DBusMessage* call =
          dbus_message_new_method_call(kPortalService, kPortalPath, kSettingsInterface, "Read")) {
    const char* ns = kNamespace;
    const char* key = kKey;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key,
                             DBUS_TYPE_INVALID);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(bus.c, call, kReadTimeoutMs, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    if (reply) {
      DBusMessageIter it;
      if (dbus_message_iter_init(reply, &it))
        if (const auto v = read_scheme(&it)) publish(color_scheme_theme(*v));
      dbus_message_unref(reply);
    }
  }
  // Set after publish, so whoever sees settled() true also sees the first answer in current().
  settled_ = true;

  while (!stop_) {
    if (!dbus_connection_read_write(bus.c, kPollMs)) break;  // the bus went away
    while (DBusMessage* m = dbus_connection_pop_message(bus.c)) {
      if (dbus_message_is_signal(m, kSettingsInterface, "SettingChanged")) {
        DBusMessageIter it;
        const char* ns = nullptr;
        const char* key = nullptr;
        // The signal carries namespace, key and value in that order. Each type is checked before
        // it is read, and both strings point into the message, so they are used before it is
        // released.
        if (dbus_message_iter_init(m, &it) &&
            dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
          dbus_message_iter_get_basic(&it, &ns);
          if (dbus_message_iter_next(&it) &&
              dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&it, &key);
            if (dbus_message_iter_next(&it) && std::string_view(ns) == kNamespace &&
                std::string_view(key) == kKey)
              if (const auto v = read_scheme(&it)) publish(color_scheme_theme(*v));
          }
        }
      }
      dbus_message_unref(m);
    }
  }
}

}  // namespace tamblin::app
