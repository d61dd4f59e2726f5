// The tray icon on Linux: a StatusNotifierItem on the session bus, shown by
// KDE Plasma (the Deck's desktop), GNOME's AppIndicator extension and most
// panels. Its picture goes over the bus as pixels, so no icon file is needed;
// its menu is served over com.canonical.dbusmenu. The item registers with
// org.kde.StatusNotifierWatcher, and again whenever a watcher (re)appears,
// so an icon started before the panel still shows up. sd-bus (libsystemd)
// speaks the bus: it is on SteamOS and most systems already.
#include "platform/tray_icon.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/console.h"
#include "platform/posix/console_posix.h"

namespace taldrin {
namespace {

// Object paths and interfaces the item and its menu are served under; the item's Menu property
// points hosts at MENU_PATH, and the watcher is reached by its well-known name.
constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";
constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* WATCHER_INTERFACE = "org.kde.StatusNotifierWatcher";
constexpr const char* ITEM_TITLE = "Taldrin-Tracker";
// Five seconds in microseconds: how long register_item's blocking call waits for the watcher to
// answer.
constexpr std::uint64_t REGISTER_TIMEOUT_USEC = 5'000'000;
constexpr std::uint32_t DBUSMENU_VERSION = 3;
// Kept as the missing reason whenever the watcher's name has no owner, both after a failed
// registration and when the watcher leaves the bus.
constexpr const char* NO_WATCHER = "kein StatusNotifierWatcher auf dem Sitzungsbus";

}  // namespace

// Shared state of one tray icon; connect registers it as userdata for both vtables and the watcher
// match, so each bus callback gets this object back through impl_of. Callbacks run inside
// sd_bus_process on the thread in run(), which also reads pending, register_again and stopped.
struct TrayIcon::Impl {
  TrayIconSpec spec;
  sd_bus* bus = nullptr;
  sd_bus_slot* item_slot = nullptr;
  sd_bus_slot* menu_slot = nullptr;
  sd_bus_slot* watcher_slot = nullptr;
  // Well-known bus name asked for in connect and handed to the watcher when registering.
  std::string service;
  // eventfd written by set_tooltip so that a poll in wait_for_work returns; stays -1 if eventfd
  // failed, and then a tooltip change waits for the next bus event.
  int wake_fd = -1;
  bool stopped = false;
  // Set by watcher_owner_changed when a watcher gets an owner; run() does the registration after
  // the callback has returned.
  bool register_again = false;
  std::vector<std::function<void()>> pending;  // menu actions, run once their call is answered
  // Layout revision sent in GetLayout replies and LayoutUpdated signals; announce_checks raises it
  // by one each time.
  std::uint32_t revision = 1;
  // One value per menu item, indexed by id - 1, holding check_state's -1, 0 or 1; checks_changed
  // compares fresh states against it.
  std::vector<int> sent_checks;  // the check states the menu last showed

  mutable std::mutex mutex;  // guards the fields below, which other threads set
  std::string tooltip;
  bool tooltip_changed = false;
  // Empty while the item is registered; otherwise why the icon cannot be shown, as missing_reason
  // returns it.
  std::string missing;

  // Slots are released before the bus so the vtables and the match stop pointing at this object;
  // the bus is flushed so queued messages still go out before it closes.
  ~Impl() {
    if (watcher_slot) sd_bus_slot_unref(watcher_slot);
    if (menu_slot) sd_bus_slot_unref(menu_slot);
    if (item_slot) sd_bus_slot_unref(item_slot);
    if (bus) sd_bus_flush_close_unref(bus);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  void set_missing(std::string reason) {
    std::lock_guard lock(mutex);
    missing = std::move(reason);
  }

  // Menu ids are one-based, id 0 being the root: with three items, ids 1 to 3 are valid, and
  // item(1) is spec.menu[0]. item expects a valid id.
  bool valid_item(int id) const { return id >= 1 && id <= static_cast<int>(spec.menu.size()); }
  const TrayMenuItem& item(int id) const { return spec.menu[static_cast<std::size_t>(id - 1)]; }

  // Returns -1 for an item without a checked callback (no check mark), else 1 or 0 from the
  // callback; a callback that throws counts as unchecked.
  int check_state(int id) const {
    const TrayMenuItem& it = item(id);
    if (!it.checked) return -1;
    try {
      return it.checked() ? 1 : 0;
    } catch (const std::exception&) {
      return 0;
    }
  }

  // Collects check_state for ids 1 upward until valid_item fails, so index i holds item i + 1.
  std::vector<int> check_states() const {
    std::vector<int> states;
    for (int id = 1; valid_item(id); ++id) states.push_back(check_state(id));
    return states;
  }

  // Asks the watcher to show the item; a missing watcher is remembered.
  void register_item() {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Each step runs only if the previous one succeeded, so r ends with the first failure; the
    // call blocks this thread for up to REGISTER_TIMEOUT_USEC.
    int r = sd_bus_message_new_method_call(bus, &call, WATCHER_NAME, WATCHER_PATH, WATCHER_INTERFACE,
                                           "RegisterStatusNotifierItem");
    if (r >= 0) r = sd_bus_message_append(call, "s", service.c_str());
    if (r >= 0) r = sd_bus_call(bus, call, REGISTER_TIMEOUT_USEC, &error, &reply);
    if (r >= 0) {
      // A successful registration clears any earlier reason, so missing_reason reports nothing.
      set_missing({});
    } else if (sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
               sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
      set_missing(NO_WATCHER);
    } else {
      // If the failure came before the call, error holds no message and strerror(-r) turns the
      // negative errno into text.
      set_missing(error.message ? error.message : std::strerror(-r));
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
  }

  // Tells the menu's host about changed check marks.
  void announce_checks(const std::vector<int>& states) {
    // sent_checks is stored before the signal so the next checks_changed compares against these
    // states; parent 0 in LayoutUpdated asks the host to fetch the whole menu again at the new
    // revision.
    sent_checks = states;
    ++revision;
    sd_bus_emit_signal(bus, MENU_PATH, MENU_INTERFACE, "LayoutUpdated", "ui", revision, 0);
  }

  // The flag is taken and cleared under the lock, and the signal goes out after the lock is
  // released; several set_tooltip calls in between collapse into one NewToolTip, after which the
  // host reads the current text through item_property.
  void emit_pending_tooltip() {
    bool changed;
    {
      std::lock_guard lock(mutex);
      changed = tooltip_changed;
      tooltip_changed = false;
    }
    if (changed) sd_bus_emit_signal(bus, ITEM_PATH, ITEM_INTERFACE, "NewToolTip", "");
  }

  void run_pending_actions() {
    // Actions run in the order they were queued; an action that calls stop() ends the loop, and
    // the rest stay queued.
    while (!pending.empty() && !stopped) {
      // The host waits for the answer to its call; it goes out before the
      // action, which may take a while (Beenden delivers first).
      sd_bus_flush(bus);
      std::function<void()> action = std::move(pending.front());
      pending.erase(pending.begin());
      if (action) action();
    }
  }
};

namespace {

using Impl = TrayIcon::Impl;

Impl& impl_of(void* userdata) { return *static_cast<Impl*>(userdata); }

// Straight RGBA rows become ARGB32 in network byte order, as the item's
// IconPixmap carries them.
std::vector<std::uint8_t> argb_pixels(const RgbaImage& image) {
  // The output has the input's size; the loop stops when fewer than four bytes remain, leaving
  // such a tail zero. Example: RGBA bytes 10, 20, 30, 255 become 255, 10, 20, 30.
  std::vector<std::uint8_t> out(image.pixels.size());
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    out[i] = image.pixels[i + 3];
    out[i + 1] = image.pixels[i];
    out[i + 2] = image.pixels[i + 1];
    out[i + 3] = image.pixels[i + 2];
  }
  return out;
}

// Writes an array of (width, height, bytes) structs: one for the image, none when image is null.
// Both containers are closed on success; a negative sd-bus error is returned from the first
// failing step.
int append_pixmaps(sd_bus_message* reply, const RgbaImage* image) {
  int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
  if (r < 0 || !image) return r < 0 ? r : sd_bus_message_close_container(reply);
  const std::vector<std::uint8_t> argb = argb_pixels(*image);
  r = sd_bus_message_open_container(reply, 'r', "iiay");
  if (r >= 0) r = sd_bus_message_append(reply, "ii", image->width, image->height);
  if (r >= 0) r = sd_bus_message_append_array(reply, 'y', argb.data(), argb.size());
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_message_close_container(reply);
  return r;
}

// One getter for every item property, chosen by name; the Impl comes from userdata.
int item_property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                  void* userdata, sd_bus_error*) {
  Impl& impl = impl_of(userdata);
  const std::string name = property;
  if (name == "Category") return sd_bus_message_append(reply, "s", "ApplicationStatus");
  if (name == "Id") return sd_bus_message_append(reply, "s", impl.spec.id.c_str());
  if (name == "Title") return sd_bus_message_append(reply, "s", ITEM_TITLE);
  if (name == "Status") return sd_bus_message_append(reply, "s", "Active");
  if (name == "WindowId") return sd_bus_message_append(reply, "i", 0);
  if (name == "ItemIsMenu") return sd_bus_message_append(reply, "b", 0);
  if (name == "Menu") return sd_bus_message_append(reply, "o", MENU_PATH);
  if (name == "IconPixmap") return append_pixmaps(reply, &impl.spec.image);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return append_pixmaps(reply, nullptr);
  if (name == "ToolTip") {
    // The text is copied under the lock because set_tooltip may change it from another thread; it
    // goes in as the tooltip's title, with an empty icon name, no pixmaps and an empty
    // description.
    std::string text;
    {
      std::lock_guard lock(impl.mutex);
      text = impl.tooltip;
    }
    int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    if (r >= 0) r = sd_bus_message_append(reply, "s", "");
    if (r >= 0) r = append_pixmaps(reply, nullptr);
    if (r >= 0) r = sd_bus_message_append(reply, "ss", text.c_str(), "");
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
  }
  return sd_bus_message_append(reply, "s", "");  // the icon, overlay and movie names
}

// Answers with an empty reply so the host's call completes; ContextMenu, SecondaryActivate and
// Scroll do nothing else.
int no_op_method(sd_bus_message* call, void*, sd_bus_error*) { return sd_bus_reply_method_return(call, ""); }

// A click on the icon runs the default item.
int activate_method(sd_bus_message* call, void* userdata, sd_bus_error*) {
  // Only the first item with is_default and an action is queued; it runs from run_pending_actions
  // once this reply has been sent. Without such an item the click is just answered.
  Impl& impl = impl_of(userdata);
  for (const TrayMenuItem& item : impl.spec.menu)
    if (item.is_default && item.action) {
      impl.pending.push_back(item.action);
      break;
    }
  return sd_bus_reply_method_return(call, "");
}

// Every property but ToolTip is flagged constant; ToolTip changes are told through the NewToolTip
// signal that emit_pending_tooltip sends.
const sd_bus_vtable ITEM_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("WindowId", "i", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconName", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionMovieName", "s", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", item_property, 0, 0),
    SD_BUS_PROPERTY("ItemIsMenu", "b", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Menu", "o", item_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("ContextMenu", "ii", "", no_op_method, 0),
    SD_BUS_METHOD("Activate", "ii", "", activate_method, 0),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", no_op_method, 0),
    SD_BUS_METHOD("Scroll", "is", "", no_op_method, 0),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END};

// --- the menu (com.canonical.dbusmenu): id 0 is the root, items 1..n ---

bool wanted(const std::vector<std::string>& names, const char* name) {
  // An empty list asks for every property, so each key is wanted.
  if (names.empty()) return true;
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

template <typename T>
int append_entry(sd_bus_message* m, const std::vector<std::string>& names, const char* key, const char* type,
                 T value) {
  // A property not asked for is left out and counts as success, returning 0.
  if (!wanted(names, key)) return 0;
  return sd_bus_message_append(m, "{sv}", key, type, value);
}

// Builds one item's property dictionary: the root says its children form a submenu, an item with
// empty text becomes a separator, and a check item adds the checkmark toggle type and a state of 0
// or 1. id must be 0 or valid.
int append_properties(sd_bus_message* m, const Impl& impl, int id, const std::vector<std::string>& names) {
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r < 0) return r;
  if (id == 0) {
    r = append_entry(m, names, "children-display", "s", "submenu");
  } else {
    const TrayMenuItem& item = impl.item(id);
    if (item.text.empty()) {
      r = append_entry(m, names, "type", "s", "separator");
    } else {
      r = append_entry(m, names, "label", "s", item.text.c_str());
      if (r >= 0) r = append_entry(m, names, "enabled", "b", 1);
      if (r >= 0) r = append_entry(m, names, "visible", "b", 1);
      const int state = impl.check_state(id);
      if (r >= 0 && state >= 0) r = append_entry(m, names, "toggle-type", "s", "checkmark");
      if (r >= 0 && state >= 0) r = append_entry(m, names, "toggle-state", "i", state);
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// Writes (id, properties, children as variants). Only the root lists children, items 1 to n in
// order; depth 0 gives no children, and since -1 never reaches 0, any nonzero depth returns the
// whole flat menu.
int append_layout(sd_bus_message* m, const Impl& impl, int id, int depth, const std::vector<std::string>& names) {
  int r = sd_bus_message_open_container(m, 'r', "ia{sv}av");
  if (r >= 0) r = sd_bus_message_append(m, "i", id);
  if (r >= 0) r = append_properties(m, impl, id, names);
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "v");
  if (r >= 0 && id == 0 && depth != 0) {
    for (int child = 1; r >= 0 && impl.valid_item(child); ++child) {
      r = sd_bus_message_open_container(m, 'v', "(ia{sv}av)");
      if (r >= 0) r = append_layout(m, impl, child, depth - 1, names);
      if (r >= 0) r = sd_bus_message_close_container(m);
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

// Reads strings until sd_bus_message_read returns 0 at the array's end, then leaves the array; a
// negative result stops with that error.
int read_names(sd_bus_message* call, std::vector<std::string>& names) {
  int r = sd_bus_message_enter_container(call, 'a', "s");
  if (r < 0) return r;
  const char* name = nullptr;
  while ((r = sd_bus_message_read(call, "s", &name)) > 0) names.emplace_back(name);
  if (r < 0) return r;
  return sd_bus_message_exit_container(call);
}

int get_layout_method(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  Impl& impl = impl_of(userdata);
  std::int32_t parent = 0, depth = -1;
  std::vector<std::string> names;
  int r = sd_bus_message_read(call, "ii", &parent, &depth);
  if (r >= 0) r = read_names(call, names);
  if (r < 0) return r;
  if (parent != 0 && !impl.valid_item(parent))
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "unknown menu item");
  // The states this reply shows become sent_checks, so a later AboutToShow reports a change only
  // against what the host last fetched.
  impl.sent_checks = impl.check_states();
  sd_bus_message* reply = nullptr;
  // The reply is built and sent here; with a null bus, sd_bus_send uses the bus the message
  // belongs to.
  r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = sd_bus_message_append(reply, "u", impl.revision);
  if (r >= 0) r = append_layout(reply, impl, parent, depth, names);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int get_group_properties_method(sd_bus_message* call, void* userdata, sd_bus_error*) {
  Impl& impl = impl_of(userdata);
  std::vector<std::int32_t> ids;
  std::vector<std::string> names;
  int r = sd_bus_message_enter_container(call, 'a', "i");
  std::int32_t id = 0;
  while (r >= 0 && (r = sd_bus_message_read(call, "i", &id)) > 0) ids.push_back(id);
  if (r >= 0) r = sd_bus_message_exit_container(call);
  if (r >= 0) r = read_names(call, names);
  if (r < 0) return r;
  // An empty id list asks for all of them: ids 0 through n, the root included.
  if (ids.empty())
    for (int i = 0; i <= static_cast<int>(impl.spec.menu.size()); ++i) ids.push_back(i);
  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
  for (std::int32_t item : ids) {
    if (r < 0) break;
    // Ids naming no item are left out of the reply without an error.
    if (item != 0 && !impl.valid_item(item)) continue;
    r = sd_bus_message_open_container(reply, 'r', "ia{sv}");
    if (r >= 0) r = sd_bus_message_append(reply, "i", item);
    if (r >= 0) r = append_properties(reply, impl, item, names);
    if (r >= 0) r = sd_bus_message_close_container(reply);
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int get_property_method(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  Impl& impl = impl_of(userdata);
  std::int32_t id = 0;
  const char* name = nullptr;
  int r = sd_bus_message_read(call, "is", &id, &name);
  if (r < 0) return r;
  if (id != 0 && !impl.valid_item(id)) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "unknown menu item");
  const std::string key = name;
  // Only an item's label and, for a check item, its toggle-state can be read singly; every other
  // key, and any key for the root, is answered as an unknown property.
  if (key == "label" && id != 0) return sd_bus_reply_method_return(call, "v", "s", impl.item(id).text.c_str());
  if (key == "toggle-state" && id != 0 && impl.check_state(id) >= 0)
    return sd_bus_reply_method_return(call, "v", "i", impl.check_state(id));
  return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "unknown property");
}

// A "clicked" event queues the item's action; it runs after the answer.
bool take_event(Impl& impl, std::int32_t id, const char* event) {
  // False only for an id naming no item, the root included; other events, separators and items
  // without an action are accepted and ignored.
  if (!impl.valid_item(id)) return false;
  const TrayMenuItem& item = impl.item(id);
  if (std::strcmp(event, "clicked") == 0 && !item.text.empty() && item.action) impl.pending.push_back(item.action);
  return true;
}

int skip_event_data(sd_bus_message* call) { return sd_bus_message_skip(call, "vu"); }

int event_method(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  std::int32_t id = 0;
  const char* event = nullptr;
  int r = sd_bus_message_read(call, "is", &id, &event);
  if (r >= 0) r = skip_event_data(call);
  if (r < 0) return r;
  if (!take_event(impl_of(userdata), id, event))
    return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "unknown menu item");
  return sd_bus_reply_method_return(call, "");
}

// Enters each struct until sd_bus_message_enter_container returns 0 at the array's end; ids naming
// no item are collected and returned as the reply's error list, while known ones are handled as in
// event_method.
int event_group_method(sd_bus_message* call, void* userdata, sd_bus_error*) {
  std::vector<std::int32_t> unknown;
  int r = sd_bus_message_enter_container(call, 'a', "(isvu)");
  while (r >= 0) {
    r = sd_bus_message_enter_container(call, 'r', "isvu");
    if (r <= 0) break;
    std::int32_t id = 0;
    const char* event = nullptr;
    r = sd_bus_message_read(call, "is", &id, &event);
    if (r >= 0) r = skip_event_data(call);
    if (r >= 0 && !take_event(impl_of(userdata), id, event)) unknown.push_back(id);
    if (r >= 0) r = sd_bus_message_exit_container(call);
  }
  if (r < 0) return r;
  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = sd_bus_message_append_array(reply, 'i', unknown.data(), unknown.size() * sizeof(std::int32_t));
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

// Before the menu opens the check marks are asked for again, so a change
// made on the page shows.
bool checks_changed(Impl& impl) {
  // Returns true after announcing, so the caller can tell the host an update is needed.
  std::vector<int> states = impl.check_states();
  if (states == impl.sent_checks) return false;
  impl.announce_checks(states);
  return true;
}

int about_to_show_method(sd_bus_message* call, void* userdata, sd_bus_error*) {
  std::int32_t id = 0;
  // The id is read to consume the argument; the answer is the same for any id.
  int r = sd_bus_message_read(call, "i", &id);
  if (r < 0) return r;
  return sd_bus_reply_method_return(call, "b", checks_changed(impl_of(userdata)) ? 1 : 0);
}

int about_to_show_group_method(sd_bus_message* call, void* userdata, sd_bus_error*) {
  int r = sd_bus_message_skip(call, "ai");
  if (r < 0) return r;
  std::vector<std::int32_t> updated;
  // If the checks changed, the root is listed as needing an update; the second array, of ids with
  // errors, is always empty.
  if (checks_changed(impl_of(userdata))) updated.push_back(0);
  sd_bus_message* reply = nullptr;
  r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = sd_bus_message_append_array(reply, 'i', updated.data(), updated.size() * sizeof(std::int32_t));
  if (r >= 0) r = sd_bus_message_append_array(reply, 'i', nullptr, 0);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

int menu_property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                  sd_bus_error*) {
  const std::string name = property;
  if (name == "Version") return sd_bus_message_append(reply, "u", DBUSMENU_VERSION);
  if (name == "TextDirection") return sd_bus_message_append(reply, "s", "ltr");
  if (name == "Status") return sd_bus_message_append(reply, "s", "normal");
  // Every other name, in the vtable only IconThemePath, gets an empty string array.
  return sd_bus_message_append_strv(reply, nullptr);  // IconThemePath
}

const sd_bus_vtable MENU_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", menu_property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", get_layout_method, 0),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", get_group_properties_method, 0),
    SD_BUS_METHOD("GetProperty", "is", "v", get_property_method, 0),
    SD_BUS_METHOD("Event", "isvu", "", event_method, 0),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", event_group_method, 0),
    SD_BUS_METHOD("AboutToShow", "i", "b", about_to_show_method, 0),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", about_to_show_group_method, 0),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END};

// A watcher that (re)appears gets the item again.
int watcher_owner_changed(sd_bus_message* signal, void* userdata, sd_bus_error*) {
  const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
  // NameOwnerChanged carries the name, its old owner and its new owner; an unreadable signal or
  // another name is ignored.
  if (sd_bus_message_read(signal, "sss", &name, &old_owner, &new_owner) < 0) return 0;
  Impl& impl = impl_of(userdata);
  if (std::strcmp(name, WATCHER_NAME) != 0) return 0;
  // A new owner means a watcher appeared, so run() registers again; an empty one means it left and
  // the icon is reported missing.
  if (*new_owner) impl.register_again = true;
  else impl.set_missing(NO_WATCHER);
  return 0;
}

std::string bus_failure(int r) { return std::string("Sitzungsbus nicht erreichbar: ") + std::strerror(-r); }

// Connects, names and publishes the item; false (with the reason kept) when
// there is no session bus to speak to.
bool connect(Impl& impl) {
  int r = sd_bus_open_user(&impl.bus);
  if (r < 0) {
    impl.bus = nullptr;
    impl.set_missing(bus_failure(r));
    return false;
  }
  // One name per process, e.g. pid 4242 gives org.kde.StatusNotifierItem-4242-1.
  impl.service = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  // The first failing step among requesting the name, publishing both objects and watching the
  // watcher's owner closes the bus and keeps the reason; run() then only waits for an interrupt.
  if ((r = sd_bus_request_name(impl.bus, impl.service.c_str(), 0)) < 0 ||
      (r = sd_bus_add_object_vtable(impl.bus, &impl.item_slot, ITEM_PATH, ITEM_INTERFACE, ITEM_VTABLE, &impl)) < 0 ||
      (r = sd_bus_add_object_vtable(impl.bus, &impl.menu_slot, MENU_PATH, MENU_INTERFACE, MENU_VTABLE, &impl)) < 0 ||
      (r = sd_bus_match_signal(impl.bus, &impl.watcher_slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameOwnerChanged", watcher_owner_changed, &impl)) < 0) {
    impl.set_missing(bus_failure(r));
    sd_bus_flush_close_unref(impl.bus);
    impl.bus = nullptr;
    return false;
  }
  return true;
}

// Waits for the bus, a tooltip change or an interrupt; true on an interrupt.
bool wait_for_work(Impl& impl, int interrupt_fd) {
  pollfd fds[3] = {{sd_bus_get_fd(impl.bus), static_cast<short>(sd_bus_get_events(impl.bus)), 0},
                   {impl.wake_fd, POLLIN, 0},
                   {interrupt_fd, POLLIN, 0}};
  // sd_bus_get_timeout gives an absolute CLOCK_MONOTONIC time in microseconds, or UINT64_MAX for
  // none; it becomes milliseconds from now, rounded up so poll does not wake early. Example: 1500
  // us ahead gives (1500 + 999) / 1000 = 2 ms; a past time gives 0, and no timeout leaves -1,
  // waiting indefinitely.
  std::uint64_t until = 0;
  int timeout_ms = -1;
  if (sd_bus_get_timeout(impl.bus, &until) > 0 && until != UINT64_MAX) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t now_usec = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
    timeout_ms = until > now_usec ? static_cast<int>((until - now_usec + 999) / 1000) : 0;
  }
  // A failing poll, such as one cut short by a signal, reports no interrupt, and run() goes round
  // again.
  if (::poll(fds, 3, timeout_ms) < 0) return false;
  // Reading the eventfd resets its counter so it stops being readable; the tooltip itself is sent
  // by emit_pending_tooltip in run().
  if (fds[1].revents & POLLIN) {
    std::uint64_t count = 0;
    [[maybe_unused]] auto n = ::read(impl.wake_fd, &count, sizeof count);
  }
  return (fds[2].revents & POLLIN) != 0;
}

}  // namespace

// The tooltip starts as the spec's; registration is tried only once connect succeeds, and
// otherwise missing_reason holds the bus failure.
TrayIcon::TrayIcon(TrayIconSpec spec) : impl_(std::make_unique<Impl>()) {
  impl_->spec = std::move(spec);
  impl_->tooltip = impl_->spec.tooltip;
  // Non-blocking so that a read in wait_for_work never blocks; set_tooltip's writes add to its
  // counter.
  impl_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (connect(*impl_)) impl_->register_item();
}

TrayIcon::~TrayIcon() = default;

std::string TrayIcon::missing_reason() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->missing;
}

void TrayIcon::set_tooltip(const std::string& text) {
  {
    std::lock_guard lock(impl_->mutex);
    // Unchanged text neither flags a change nor wakes the loop.
    if (impl_->tooltip == text) return;
    impl_->tooltip = text;
    impl_->tooltip_changed = true;
  }
  // Adding 1 to the eventfd counter makes it readable, waking run() from its poll.
  const std::uint64_t one = 1;
  if (impl_->wake_fd >= 0) {
    [[maybe_unused]] auto n = ::write(impl_->wake_fd, &one, sizeof one);
  }
}

void TrayIcon::run() {
  Impl& impl = *impl_;
  if (!impl.bus) return wait_for_interrupt();
  const int interrupt_fd = interrupt_descriptor();
  // Each round lets sd_bus_process handle one message, runs the actions its callbacks queued after
  // their replies went out, registers again if a watcher appeared and sends a pending tooltip
  // signal. A positive result means more may be queued, so it loops without waiting; it returns
  // when wait_for_work reports an interrupt.
  while (!impl.stopped) {
    const int r = sd_bus_process(impl.bus, nullptr);
    if (r < 0) {
      // The session bus went away (the session ends): the tracker keeps
      // running until it is told to stop, as without a notification area.
      impl.set_missing(bus_failure(r));
      return wait_for_interrupt();
    }
    impl.run_pending_actions();
    if (impl.stopped) break;
    if (impl.register_again) {
      impl.register_again = false;
      impl.register_item();
    }
    impl.emit_pending_tooltip();
    if (r > 0) continue;
    if (wait_for_work(impl, interrupt_fd)) return;
  }
}

// Only sets the flag; run() checks it before each round and after running queued actions.
void TrayIcon::stop() { impl_->stopped = true; }

// The bus drops the item as soon as the process's connection closes, so a
// process that ends at once leaves no icon behind.
void remove_tray_icon_now() {}

}  // namespace taldrin
