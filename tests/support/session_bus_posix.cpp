/*
 * Starts a private dbus-daemon, serves a minimal StatusNotifierWatcher on it through sd-bus, and
 * queries tray items the way a panel would. SessionBus publishes its address only once the
 * daemon's socket file exists, and StandInWatcher and TrayClient each open their own client
 * connection to that address. The watcher's callbacks get the Impl as userdata and share its item
 * list with registered() through a mutex, while a background thread dispatches bus messages. Each
 * TrayClient call returns an empty or false result when its connection or the call fails.
 */
#include "support/session_bus_posix.h"

#include <chrono>
#include <cstring>
#include <filesystem>

#include "support/stand_in.h"

namespace taldrin::testing {
namespace fs = std::filesystem;
namespace {

constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* MENU_INTERFACE = "com.canonical.dbusmenu";
// Twenty seconds, in the microseconds that sd_bus_call takes.
constexpr std::uint64_t CALL_TIMEOUT_USEC = 20'000'000;

sd_bus* open_bus(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  // set_bus_client makes the connection greet the daemon as a normal client; if any step fails,
  // the half-built bus is released and null is returned.
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

}  // namespace

SessionBus::SessionBus() {
  const fs::path socket = dir_.path() / "bus";
  const std::string address = "unix:path=" + socket.string();
  try {
    ChildOptions options;
    options.output = ChildOutput::discard;  // its notes on file limits are no test output
    daemon_ = std::make_unique<ChildProcess>(
        "dbus-daemon", std::vector<std::string>{"--session", "--nofork", "--nosyslog", "--address=" + address},
        options);
  } catch (const std::exception&) {
    // When dbus-daemon cannot be started, address_ stays empty, which callers read as no bus.
    return;
  }
  // The socket file appearing shows the daemon is listening; if it does not appear within
  // wait_until's default limit, the address stays empty too.
  if (wait_until([&] { return fs::exists(socket); })) address_ = address;
}

SessionBus::~SessionBus() {
  if (daemon_) {
    daemon_->terminate();
    // Waits at most ten seconds for the terminated daemon.
    daemon_->wait_for(std::chrono::seconds(10));
  }
}

// Impl is public in the header so the free callbacks below can cast their userdata to it.
struct StandInWatcher::Impl {
  sd_bus* bus = nullptr;
  sd_bus_slot* slot = nullptr;
  std::atomic<bool> stop{false};
  mutable std::mutex mutex;
  // Bus names of registered items in the order they registered, duplicates kept.
  std::vector<std::string> items;
};

namespace {

int register_item(sd_bus_message* call, void* userdata, sd_bus_error*) {
  auto& impl = *static_cast<StandInWatcher::Impl*>(userdata);
  const char* service = nullptr;
  int r = sd_bus_message_read(call, "s", &service);
  // A call without a string argument fails with sd-bus's error code and is not recorded.
  if (r < 0) return r;
  {
    std::lock_guard lock(impl.mutex);
    impl.items.emplace_back(service);
  }
  // The signal is sent after the lock is released; a failure to emit is ignored and the call is
  // still answered.
  sd_bus_emit_signal(impl.bus, WATCHER_PATH, WATCHER, "StatusNotifierItemRegistered", "s", service);
  return sd_bus_reply_method_return(call, "");
}

int watcher_property(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                     void* userdata, sd_bus_error*) {
  auto& impl = *static_cast<StandInWatcher::Impl*>(userdata);
  // One callback serves all three properties: a host is always reported as registered, the version
  // as 0, and any other name gets the list of registered items.
  if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0) return sd_bus_message_append(reply, "b", 1);
  if (std::strcmp(property, "ProtocolVersion") == 0) return sd_bus_message_append(reply, "i", 0);
  std::lock_guard lock(impl.mutex);
  // Builds an array of strings; after the first failing append the rest are skipped and the error
  // is returned.
  int r = sd_bus_message_open_container(reply, 'a', "s");
  for (const std::string& item : impl.items)
    if (r >= 0) r = sd_bus_message_append(reply, "s", item.c_str());
  return r < 0 ? r : sd_bus_message_close_container(reply);
}

// Describes the watcher interface; every property is read-only and computed on each read by
// watcher_property.
const sd_bus_vtable WATCHER_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", register_item, 0),
    SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", watcher_property, 0, 0),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", watcher_property, 0, 0),
    SD_BUS_PROPERTY("ProtocolVersion", "i", watcher_property, 0, 0),
    SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
    SD_BUS_VTABLE_END};

}  // namespace

StandInWatcher::StandInWatcher(const std::string& address) : impl_(std::make_unique<Impl>()) {
  impl_->bus = open_bus(address);
  // On any failure ready_ stays false and no thread starts; the destructor copes with a null bus
  // or slot.
  if (!impl_->bus) return;
  if (sd_bus_add_object_vtable(impl_->bus, &impl_->slot, WATCHER_PATH, WATCHER, WATCHER_VTABLE, impl_.get()) < 0 ||
      sd_bus_request_name(impl_->bus, WATCHER, 0) < 0)
    return;
  ready_ = true;
  // The thread captures the raw Impl pointer, so the destructor must join it before the slot and
  // bus are released.
  thread_ = std::thread([impl = impl_.get()] {
    while (!impl->stop) {
      // A positive result means a message was handled, so the loop goes again at once; zero means
      // nothing is pending, and the wait of 50'000 microseconds lets the stop flag be seen within
      // about 50 ms.
      int r = sd_bus_process(impl->bus, nullptr);
      if (r < 0) break;
      if (r == 0) sd_bus_wait(impl->bus, 50'000);
    }
  });
}

StandInWatcher::~StandInWatcher() {
  impl_->stop = true;
  // Joining first ensures the thread no longer touches the bus while the slot and bus are
  // released.
  if (thread_.joinable()) thread_.join();
  if (impl_->slot) sd_bus_slot_unref(impl_->slot);
  if (impl_->bus) {
    // Releasing the name tells other clients the watcher has gone, as when a panel quits.
    sd_bus_release_name(impl_->bus, WATCHER);
    sd_bus_flush_close_unref(impl_->bus);
  }
}

std::vector<std::string> StandInWatcher::registered() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->items;
}

bool StandInWatcher::wait_for_registrations(std::size_t count) {
  // Polls with wait_until's default 30-second limit and its 10 ms step.
  return wait_until([&] { return registered().size() >= count; });
}

TrayClient::TrayClient(const std::string& address) : bus_(open_bus(address)) {}

TrayClient::~TrayClient() {
  if (bus_) sd_bus_flush_close_unref(bus_);
}

std::string TrayClient::text_property(const std::string& item, const char* name) {
  char* value = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::string out;
  // Gives "" when there is no bus or the call fails.
  if (bus_ && sd_bus_get_property_string(bus_, item.c_str(), ITEM_PATH, ITEM_INTERFACE, name, &error, &value) >= 0)
    out = value;
  // free accepts null, so this also runs when the call failed.
  free(value);
  sd_bus_error_free(&error);
  return out;
}

namespace {

std::vector<PixmapFrame> read_pixmaps(sd_bus_message* m) {
  std::vector<PixmapFrame> frames;
  // A message not positioned at an a(iiay) array gives no frames.
  if (sd_bus_message_enter_container(m, 'a', "(iiay)") < 0) return frames;
  // Each struct is width, height and the raw ARGB bytes, copied out before the struct is left.
  while (sd_bus_message_enter_container(m, 'r', "iiay") > 0) {
    PixmapFrame frame;
    const void* data = nullptr;
    std::size_t size = 0;
    sd_bus_message_read(m, "ii", &frame.width, &frame.height);
    sd_bus_message_read_array(m, 'y', &data, &size);
    frame.argb.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    sd_bus_message_exit_container(m);
    frames.push_back(std::move(frame));
  }
  // Leaves the array, so the caller's reader stands at the next field.
  sd_bus_message_exit_container(m);
  return frames;
}

// One menu item's properties, as far as the tests look at them.
void read_menu_properties(sd_bus_message* m, MenuEntry& entry) {
  // Properties are a dictionary from name to variant.
  sd_bus_message_enter_container(m, 'a', "{sv}");
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    sd_bus_message_read(m, "s", &key);
    const std::string name = key;
    char type = 0;
    const char* contents = nullptr;
    // The variant's contents signature decides how it is read: "s" for label and type, "i" for
    // toggle-state.
    sd_bus_message_peek_type(m, &type, &contents);
    sd_bus_message_enter_container(m, 'v', contents);
    if (std::strcmp(contents, "s") == 0) {
      const char* text = nullptr;
      sd_bus_message_read(m, "s", &text);
      if (name == "label") entry.label = text;
      if (name == "type") entry.type = text;
    } else if (std::strcmp(contents, "i") == 0) {
      std::int32_t number = 0;
      sd_bus_message_read(m, "i", &number);
      if (name == "toggle-state") entry.toggle_state = number;
    } else {
      // Values of other types are skipped so that reading stays in step with the message.
      sd_bus_message_skip(m, contents);
    }
    sd_bus_message_exit_container(m);
    // The first exit leaves the variant, the second the dictionary entry.
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
}

}  // namespace

std::vector<PixmapFrame> TrayClient::icon_pixmap(const std::string& item) {
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::vector<PixmapFrame> frames;
  if (bus_ && sd_bus_get_property(bus_, item.c_str(), ITEM_PATH, ITEM_INTERFACE, "IconPixmap", &error, &reply,
                                  "a(iiay)") >= 0)
    frames = read_pixmaps(reply);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return frames;
}

std::string TrayClient::tooltip_title(const std::string& item) {
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::string title;
  if (bus_ && sd_bus_get_property(bus_, item.c_str(), ITEM_PATH, ITEM_INTERFACE, "ToolTip", &error, &reply,
                                  "(sa(iiay)ss)") >= 0 &&
      sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss") > 0) {
    const char *icon = nullptr, *text = nullptr, *description = nullptr;
    sd_bus_message_read(reply, "s", &icon);
    read_pixmaps(reply);
    if (sd_bus_message_read(reply, "ss", &text, &description) > 0) title = text;
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return title;
}

std::vector<MenuEntry> TrayClient::menu(const std::string& item) {
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::vector<MenuEntry> entries;
  if (bus_ && sd_bus_call_method(bus_, item.c_str(), MENU_PATH, MENU_INTERFACE, "GetLayout", &error, &reply, "iias",
                                 0, -1, 0) >= 0) {
    std::uint32_t revision = 0;
    std::int32_t root = 0;
    // The reply is the layout revision, then the root as (id, properties, children).
    sd_bus_message_read(reply, "u", &revision);
    sd_bus_message_enter_container(reply, 'r', "ia{sv}av");
    sd_bus_message_read(reply, "i", &root);
    MenuEntry root_entry;
    // The root's own properties are read only to move past them.
    read_menu_properties(reply, root_entry);
    sd_bus_message_enter_container(reply, 'a', "v");
    // Each child is a variant holding its own (id, properties, children) struct.
    while (sd_bus_message_enter_container(reply, 'v', "(ia{sv}av)") > 0) {
      MenuEntry entry;
      sd_bus_message_enter_container(reply, 'r', "ia{sv}av");
      sd_bus_message_read(reply, "i", &entry.id);
      read_menu_properties(reply, entry);
      // Grandchildren are skipped, so only the root's direct children are returned, in order.
      sd_bus_message_skip(reply, "av");
      sd_bus_message_exit_container(reply);
      sd_bus_message_exit_container(reply);
      entries.push_back(std::move(entry));
    }
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return entries;
}

bool TrayClient::about_to_show(const std::string& item) {
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // AboutToShow answers whether the menu needs an update; a failed call gives false.
  int update = 0;
  if (bus_ && sd_bus_call_method(bus_, item.c_str(), MENU_PATH, MENU_INTERFACE, "AboutToShow", &error, &reply, "i",
                                 0) >= 0)
    sd_bus_message_read(reply, "b", &update);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return update != 0;
}

bool TrayClient::click(const std::string& item, int id) {
  sd_bus_message* call = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // Event carries the id, the event name, a variant holding int 0 as data and timestamp 0, and
  // waits at most CALL_TIMEOUT_USEC for the reply.
  bool ok = bus_ && sd_bus_message_new_method_call(bus_, &call, item.c_str(), MENU_PATH, MENU_INTERFACE, "Event") >= 0 &&
            sd_bus_message_append(call, "isvu", id, "clicked", "i", 0, 0u) >= 0 &&
            sd_bus_call(bus_, call, CALL_TIMEOUT_USEC, &error, nullptr) >= 0;
  sd_bus_message_unref(call);
  sd_bus_error_free(&error);
  return ok;
}

bool TrayClient::activate(const std::string& item) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // Activate asks for the item's primary action at position 0, 0; the reply is not read.
  bool ok = bus_ && sd_bus_call_method(bus_, item.c_str(), ITEM_PATH, ITEM_INTERFACE, "Activate", &error, nullptr,
                                       "ii", 0, 0) >= 0;
  sd_bus_error_free(&error);
  return ok;
}

}  // namespace taldrin::testing
