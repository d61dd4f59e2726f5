// The Linux tray icon on a real session bus (dbus-daemon) with a stand-in
// StatusNotifierWatcher: registration, the picture and tooltip, the menu with
// its check mark, a watcher that restarts, no watcher at all, and the whole
// tracker with its "Mit Windows starten" and "Beenden".
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "app/tray_image.h"
#include "common/text.h"
#include "platform/tray_icon.h"
#include "support/session_bus_posix.h"
#include "support/tracker_process.h"
#include "support/window_world.h"

namespace taldrin {
namespace {
namespace fs = std::filesystem;
using testing::MenuEntry;

// A \x escape takes in every hex digit that follows, and "f" and "b" are hex digits, so the
// literal is split after the escapes.
const std::string OPEN_LABEL = "\xC3\x96" "ffnen";
const std::string FLUSH_LABEL = "Jetzt \xC3\xBC" "bertragen";

// Used by the destructor, which cannot read the menu; it must match the id the panel reports for
// "Beenden".
constexpr int QUIT_ID = 5;  // "Beenden" in the menu below

// The bus name this process's first icon registers under; the tracker test expects the same form
// with the tracker's pid.
std::string own_item_name() { return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1"; }

// A tray icon of this process, its loop on a thread of its own.
class SniIconRun {
 public:
  explicit SniIconRun(std::string address) : address_(std::move(address)) {
    // The promise hands the icon's address from its thread back to the constructor.
    std::promise<TrayIcon*> made;
    auto ready = made.get_future();
    thread_ = std::thread([this, &made] {
      TrayIconSpec spec;
      spec.id = "taldrin";
      spec.image = _tray_image();
      spec.tooltip = "Taldrin-Tracker";
      // Set only once the icon exists; the "Beenden" handler reads it by reference and calls
      // stop(), which ends icon.run().
      TrayIcon* self = nullptr;
      // Only the first entry is marked true, the one panel.activate triggers below; only the
      // autostart entry has a check-state callback, which reads `checked`.
      spec.menu = {{OPEN_LABEL, [this] { ++opened; }, true, {}},
                   {FLUSH_LABEL, [this] { ++flushed; }, false, {}},
                   {"Mit Windows starten", [this] { checked = !checked; }, false, [this] { return checked.load(); }},
                   {},
                   {"Beenden", [&self] { self->stop(); }, false, {}}};
      TrayIcon icon(std::move(spec));
      self = &icon;
      made.set_value(&icon);
      icon.run();
    });
    // Blocks until the icon has been built, so `icon` is set before the constructor returns.
    icon = ready.get();
  }
  // A test that failed half-way still ends the loop, through "Beenden".
  ~SniIconRun() {
    // After join() there is nothing left to end.
    if (!thread_.joinable()) return;
    // A fresh TrayClient clicks "Beenden", which stops the loop so the join can return.
    testing::TrayClient(address_).click(own_item_name(), QUIT_ID);
    thread_.join();
  }
  // Waits for the loop to end after "Beenden".
  void join() { thread_.join(); }

  TrayIcon* icon = nullptr;
  // Written by the menu handlers on the icon thread and read by the test thread, hence atomic.
  std::atomic<int> opened{0}, flushed{0};
  std::atomic<bool> checked{false};

 private:
  std::string address_;
  std::thread thread_;
};

std::vector<std::string> labels(const std::vector<MenuEntry>& menu) {
  std::vector<std::string> out;
  // Separators carry no label, so they are shown as "--".
  for (const MenuEntry& e : menu) out.push_back(e.type == "separator" ? "--" : e.label);
  return out;
}

int toggle_of(const std::vector<MenuEntry>& menu, const std::string& label) {
  for (const MenuEntry& e : menu)
    if (e.label == label) return e.toggle_state;
  // -2 marks a missing entry, apart from the -1, 0 and 1 the panel reports.
  return -2;
}

int id_of(const std::vector<MenuEntry>& menu, const std::string& label) {
  for (const MenuEntry& e : menu)
    if (e.label == label) return e.id;
  // -1 when no entry has that label.
  return -1;
}

TEST(SniTray, RegistersAndServesPictureTooltipAndMenu) {
  testing::SessionBus bus;
  // An empty address means dbus-daemon did not start.
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  // Points the icon at the private bus instead of the session's own.
  testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  auto watcher = std::make_unique<testing::StandInWatcher>(bus.address());
  ASSERT_TRUE(watcher->ready());
  // The watcher exists before the icon, so it registers at once and reports no missing reason.
  SniIconRun run(bus.address());
  EXPECT_EQ(run.icon->missing_reason(), "");
  ASSERT_TRUE(watcher->wait_for_registrations(1));
  const std::string item = own_item_name();
  EXPECT_EQ(watcher->registered(), std::vector<std::string>{item});

  testing::TrayClient panel(bus.address());
  EXPECT_EQ(panel.text_property(item, "Id"), "taldrin");
  EXPECT_EQ(panel.text_property(item, "Status"), "Active");
  // The same picture as on Windows, as ARGB in network byte order.
  const RgbaImage image = _tray_image();
  const auto frames = panel.icon_pixmap(item);
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(frames[0].width, 64);
  ASSERT_EQ(frames[0].height, 64);
  ASSERT_EQ(frames[0].argb.size(), 64u * 64u * 4u);
  // Four sample pixels are compared with the channels rotated from RGBA to ARGB.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{10, 32}, std::pair{32, 32}, std::pair{3, 30}}) {
    const std::uint8_t* rgba = image.at(x, y);
    // Row-major offset: for (10, 32) that is (32 * 64 + 10) * 4 = 8232.
    const std::uint8_t* argb = &frames[0].argb[(static_cast<std::size_t>(y) * 64 + x) * 4];
    EXPECT_EQ((std::vector<int>{argb[0], argb[1], argb[2], argb[3]}),
              (std::vector<int>{rgba[3], rgba[0], rgba[1], rgba[2]}))
        << x << "," << y;
  }
  EXPECT_EQ(frames[0].argb[(32 * 64 + 32) * 4 + 2], 0xDB);  // the cyan play sign

  EXPECT_EQ(panel.tooltip_title(item), "Taldrin-Tracker");
  run.icon->set_tooltip("Spielt Hades");
  // The new tooltip reaches the panel some time later, so it is polled.
  EXPECT_TRUE(testing::wait_until([&] { return panel.tooltip_title(item) == "Spielt Hades"; }));

  std::vector<MenuEntry> menu = panel.menu(item);
  EXPECT_EQ(labels(menu), (std::vector<std::string>{OPEN_LABEL, FLUSH_LABEL, "Mit Windows starten", "--", "Beenden"}));
  EXPECT_EQ(toggle_of(menu, "Mit Windows starten"), 0);
  // -1 for entries without a check-state callback.
  EXPECT_EQ(toggle_of(menu, OPEN_LABEL), -1);

  // A change made elsewhere shows when the menu opens next.
  run.checked = true;
  // The first call reports the changed check mark, the second finds nothing new.
  EXPECT_TRUE(panel.about_to_show(item));
  EXPECT_FALSE(panel.about_to_show(item));
  EXPECT_EQ(toggle_of(panel.menu(item), "Mit Windows starten"), 1);

  EXPECT_TRUE(panel.click(item, id_of(menu, FLUSH_LABEL)));
  EXPECT_TRUE(testing::wait_until([&] { return run.flushed == 1; }));
  EXPECT_TRUE(panel.click(item, id_of(menu, "Mit Windows starten")));
  // The click flips `checked` back from the true set above.
  EXPECT_TRUE(testing::wait_until([&] { return !run.checked; }));
  EXPECT_TRUE(panel.activate(item));
  EXPECT_TRUE(testing::wait_until([&] { return run.opened == 1; }));
  // An unknown id is refused.
  EXPECT_FALSE(panel.click(item, 99));

  // The panel restarts: the item registers with the new watcher.
  watcher.reset();
  testing::StandInWatcher again(bus.address());
  ASSERT_TRUE(again.ready());
  EXPECT_TRUE(again.wait_for_registrations(1));
  EXPECT_EQ(again.registered(), std::vector<std::string>{item});

  EXPECT_TRUE(panel.click(item, id_of(menu, "Beenden")));
  run.join();
  // Still 1: nothing re-ran the flush handler.
  EXPECT_EQ(run.flushed, 1);
}

TEST(SniTray, WithoutWatcherTheIconWaitsForOne) {
  testing::SessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address());
  SniIconRun run(bus.address());
  // With no watcher on the bus the icon keeps a reason naming it.
  EXPECT_NE(run.icon->missing_reason().find("StatusNotifierWatcher"), std::string::npos)
      << run.icon->missing_reason();

  testing::StandInWatcher watcher(bus.address());
  ASSERT_TRUE(watcher.ready());
  EXPECT_TRUE(watcher.wait_for_registrations(1));
  // Once a watcher appears the icon registers and clears its reason.
  EXPECT_TRUE(testing::wait_until([&] { return run.icon->missing_reason().empty(); }));

  testing::TrayClient panel(bus.address());
  EXPECT_TRUE(panel.click(own_item_name(), id_of(panel.menu(own_item_name()), "Beenden")));
  run.join();
}

TEST(SniTray, TrackerMenuSwitchesAutostartAndQuits) {
  testing::SessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  // The watcher is up before the tracker starts, so it registers at once.
  testing::StandInWatcher watcher(bus.address());
  ASSERT_TRUE(watcher.ready());
  testing::TempDir appdata, home;
  testing::WindowWorld world;
  world.install_command("google-chrome");
  const fs::path config = home.path() / "config";
  // PATH, HOME and the XDG folders all point into temporary folders, so the autostart file is
  // written there.
  const std::vector<std::pair<std::string, std::string>> env = {{"PATH", path_to_utf8(world.bin())},
                                                                {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                                                {"HOME", path_to_utf8(home.path())},
                                                                {"XDG_CONFIG_HOME", path_to_utf8(config)},
                                                                {"XDG_CONFIG_DIRS", path_to_utf8(home.path() / "etc")}};
  testing::TrackerProcess tracker(appdata.path(), {"--silent", "--no-update"}, env);
  ASSERT_TRUE(watcher.wait_for_registrations(1)) << tracker.log_text();
  const std::string item = watcher.registered().front();
  EXPECT_EQ(item, "org.kde.StatusNotifierItem-" + std::to_string(tracker.process().pid()) + "-1");
  EXPECT_EQ(tracker.log_text().find("Kein Infobereich-Symbol"), std::string::npos) << tracker.log_text();

  testing::TrayClient panel(bus.address());
  EXPECT_EQ(panel.tooltip_title(item), "Taldrin-Tracker");
  std::vector<MenuEntry> menu = panel.menu(item);
  // The tracker's own menu adds "Abmelden" to the entries the test icon has.
  EXPECT_EQ(labels(menu), (std::vector<std::string>{OPEN_LABEL, FLUSH_LABEL, "Abmelden", "Mit Windows starten", "--",
                                                    "Beenden"}));
  EXPECT_EQ(toggle_of(menu, "Mit Windows starten"), 0);

  // The check mark follows the autostart file, whoever changes it.
  const fs::path entry = config / "autostart" / "taldrin-tracker.desktop";
  EXPECT_TRUE(panel.click(item, id_of(menu, "Mit Windows starten")));
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(entry); })) << tracker.log_text();
  // The entry starts the tracker by its quoted path with --silent.
  EXPECT_NE(testing::read_bytes(entry).find("Exec=\"" + path_to_utf8(testing::tracker_program()) + "\" --silent\n"),
            std::string::npos)
      << testing::read_bytes(entry);
  EXPECT_EQ(toggle_of(panel.menu(item), "Mit Windows starten"), 1);
  // The file is removed behind the tracker's back; about_to_show makes it read the file again, and
  // the check mark clears.
  fs::remove(entry);
  panel.about_to_show(item);
  EXPECT_EQ(toggle_of(panel.menu(item), "Mit Windows starten"), 0);

  EXPECT_TRUE(panel.click(item, id_of(menu, "Beenden")));
  // "Beenden" ends the whole tracker with status 0.
  EXPECT_EQ(tracker.wait(), 0) << tracker.log_text();
}

}  // namespace
}  // namespace taldrin
