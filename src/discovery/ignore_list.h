// Titles the launchers install that never count as games (tools, runtimes and
// the like): a fixed default list, the list the server sends, and the
// player's own "ignore" entries in the settings file.
#pragma once
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace taldrin {

// Normalised titles that are always ignored.
extern const std::set<std::string> _IGNORED_DEFAULT;

// The process-wide list received from the server. It is only ever replaced as
// a whole, so a reader gets either the old or the new set, never a mixture.
class IgnoredFromServer {
 public:
  // The current set (empty until the first replace); it never changes.
  std::shared_ptr<const std::set<std::string>> get() const;
  // Installs `titles` as the new set; the values are kept as given.
  void replace(std::set<std::string> titles);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const std::set<std::string>> titles_;
};

extern IgnoredFromServer _IGNORED_FROM_SERVER;

// The normalised titles ignored now: the default list, the server's list and
// the settings' "ignore" entries (read anew at every call).
std::set<std::string> ignored_titles();

}  // namespace taldrin
