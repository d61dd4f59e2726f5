// The control server's per-run key: 32 random bytes as hex, made when the
// server starts and demanded with every request but the page shell. Only the
// tracker and the processes it starts hold it: its window and Epic sign-in
// children get it through an inherited environment variable (never on a
// command line, which other accounts can read), the page in its address's
// fragment, and a browser whose command line would show the address gets a
// one-time ticket instead, which the page trades for the key.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace taldrin {

constexpr const char* CONTROL_KEY_HEADER = "X-Taldrin-Key";
constexpr const char* CONTROL_TICKET_HEADER = "X-Taldrin-Ticket";
constexpr const char* CONTROL_KEY_ENV = "TALDRIN_CONTROL_KEY";
// The tracker's process number, so that a child can tell whether its
// tracker still runs before it hands anything to the control address.
constexpr const char* TRACKER_PID_ENV = "TALDRIN_TRACKER_PID";
constexpr std::size_t CONTROL_KEY_BYTES = 32;
// The routes that hand out a ticket and trade one for the key.
constexpr const char* TICKET_ROUTE = "/ticket";
constexpr const char* KEY_ROUTE = "/key";

// A fresh key from the system's secure random source.
std::string make_control_key();

// The key of this process's control server: set by the tracker when its
// server starts, taken from the environment in a child. "" when none.
std::string control_key();
void set_control_key(const std::string& key);

// In a child process: takes the key and the tracker's number from the
// environment and removes both there, so programs this child starts (a
// browser) do not inherit them. The key becomes control_key().
void take_inherited_control();
// The tracker's process number taken by take_inherited_control; nullopt when
// the process was not started by a tracker.
std::optional<int> inherited_tracker_pid();

// The environment a child started by the tracker gets on top of its own.
std::vector<std::pair<std::string, std::string>> control_child_env();

// True when the two texts are equal, compared in time that does not depend
// on where they differ.
bool same_secret(std::string_view a, std::string_view b);

// "{url}#key={key}": the page's address with the key in its fragment, which
// never reaches a server or a Referer.
std::string keyed_address(const std::string& url, const std::string& key);

// The address to put on a browser's command line: "{url}#ticket={ticket}"
// with a ticket fetched from the control server at `url` with the key; the
// bare address when no ticket could be had (the page then asks the player to
// open it from the tracker).
std::string ticketed_address(const std::string& url);

}  // namespace taldrin
