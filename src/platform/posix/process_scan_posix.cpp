/*
 * Turns each numeric /proc entry into clues about a running game: the exe link of an ordinary
 * program, the AppId on a Steam reaper's command line, or, for a Wine loader, its game's Windows
 * path mapped into Linux together with Heroic and Steam ids from its environment. ProcReader::scan
 * walks the folder and keeps one Known record per process number. It rereads an entry only when
 * due allows and otherwise reuses the clues it read before. One scan shares a single read buffer
 * and one ResolvedFolders cache across all entries. ProcessScan serialises callers around one
 * reader of /proc.
 */
#include "platform/posix/process_scan_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "common/text.h"

namespace taldrin {
namespace fs = std::filesystem;
namespace {

constexpr const char* PROC_DIR = "/proc";
constexpr std::string_view REAPER = "reaper";
// Matched against the base name only, so a loader with any of these names counts whatever folder
// holds it.
constexpr std::string_view WINE_LOADERS[] = {"wine-preloader", "wine64-preloader", "wine", "wine64"};
constexpr std::string_view STEAM_LAUNCH = "SteamLaunch";
constexpr std::string_view APP_ID = "AppId=";
constexpr std::string_view END_OF_OPTIONS = "--";
constexpr std::string_view NO_APP = "0";
// Wine rewrites its command line so the game comes first, but a loader may
// still stand before it; more than this is no game argument.
constexpr std::size_t GAME_ARGUMENT_SEARCH = 3;

// A path without a slash comes back whole; a path ending in a slash gives an empty name.
std::string_view base_name(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_wine_loader(std::string_view path) {
  std::string_view name = base_name(path);
  for (std::string_view loader : WINE_LOADERS)
    if (name == loader) return true;
  return false;
}

// Only an ASCII letter followed by a colon counts; "C:" alone qualifies, and so does a Linux path
// such as "a:b".
bool has_drive_letter(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

bool ends_with_exe(std::string_view path) {
  if (path.size() < 4) return false;
  std::string_view tail = path.substr(path.size() - 4);
  // OR-ing 0x20 lowers ASCII capitals, so ".EXE" matches: 'E' is 0x45, and 0x45 | 0x20 is 0x65,
  // 'e'.
  return tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' && (tail[3] | 0x20) == 'e';
}

// A whole /proc file; proc files report no size, so read until the end.
bool read_proc_file(int dir, const std::string& name, std::string& out) {
  out.clear();
  int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried; any other error ends the loop like end of file.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // True only means the file opened; the content may be partial or empty if a read failed.
  return true;
}

// Zero-separated fields; joining them would glue a path to its arguments.
std::vector<std::string> split_at_zero(const std::string& bytes) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    fields.emplace_back(bytes, start, end - start);
    // A trailing zero ends the loop because start reaches the size: "a\0\0b\0" gives "a", "" and
    // "b".
    start = end + 1;
  }
  return fields;
}

std::optional<std::string> read_link_at(int dir, const std::string& name) {
  char target[PATH_MAX];
  ssize_t n = ::readlinkat(dir, name.c_str(), target, sizeof target);
  // readlinkat truncates silently and adds no terminator, so a target that fills the whole buffer
  // may be cut and is rejected.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return std::nullopt;
  return std::string(target, static_cast<std::size_t>(n));
}

// The variables a Wine process's environment holds for finding its game.
struct WineEnvironment {
  std::string prefix, compat_data, home, heroic_app, heroic_source, steam_app;
};

WineEnvironment wine_environment(const std::string& environ_bytes) {
  WineEnvironment env;
  const std::pair<std::string_view, std::string*> wanted[] = {
      {"WINEPREFIX=", &env.prefix},         {"STEAM_COMPAT_DATA_PATH=", &env.compat_data},
      {"HOME=", &env.home},                 {"HEROIC_APP_NAME=", &env.heroic_app},
      {"HEROIC_APP_SOURCE=", &env.heroic_source}, {"SteamAppId=", &env.steam_app},
  };
  std::size_t start = 0;
  while (start < environ_bytes.size()) {
    std::size_t end = environ_bytes.find('\0', start);
    if (end == std::string::npos) end = environ_bytes.size();
    std::string_view entry(environ_bytes.data() + start, end - start);
    for (const auto& [name, target] : wanted)
      if (entry.substr(0, name.size()) == name) *target = std::string(entry.substr(name.size()));
    start = end + 1;
  }
  return env;
}

// The prefix Wine uses: WINEPREFIX, else Proton's compat folder, else ~/.wine.
std::string wine_prefix(const WineEnvironment& env) {
  if (!env.prefix.empty()) return env.prefix;
  // Proton keeps its prefix inside the compat folder: "/c/620" becomes "/c/620/pfx".
  if (!env.compat_data.empty()) return env.compat_data + "/pfx";
  if (!env.home.empty()) return env.home + "/.wine";
  // Empty means no prefix is known, and unresolved_unix_path then fails for every drive but Z.
  return {};
}

// The Linux path of a Windows path before links are resolved.
std::optional<std::string> unresolved_unix_path(std::string_view windows_path, const std::string& prefix,
                                                const std::string& cwd) {
  std::string_view path = windows_path;
  for (std::string_view device : {std::string_view("\\\\?\\"), std::string_view("\\??\\")})
    if (path.substr(0, device.size()) == device) path.remove_prefix(device.size());
  if (path.empty()) return std::nullopt;

  std::string unix_path;
  if (has_drive_letter(path)) {
    // Lowered so that "C:" and "c:" both lead to dosdevices/c:.
    const char drive = static_cast<char>(path[0] | 0x20);
    std::string rest(path.substr(2));
    for (char& c : rest) c = c == '\\' ? '/' : c;
    if (drive == 'z') {
      // Z: is Wine's Linux root: "Z:\home\deck\Game.exe" becomes "/home/deck/Game.exe", and a bare
      // "Z:" becomes "/".
      unix_path = rest.empty() || rest.front() != '/' ? "/" + rest : rest;
    } else {
      if (prefix.empty()) return std::nullopt;
      // With prefix "/p", "C:\Games\x.exe" becomes "/p/dosdevices/c:/Games/x.exe"; the link c: is
      // resolved later, not here.
      unix_path = prefix + "/dosdevices/" + drive + ":" + (rest.empty() || rest.front() != '/' ? "/" : "") + rest;
    }
  } else if (path.front() == '/') {
    unix_path = std::string(path);
  } else if (path.front() == '\\') {
    return std::nullopt;  // rooted on the current drive, which is not known
  } else {
    if (cwd.empty()) return std::nullopt;
    std::string rest(path);
    for (char& c : rest) c = c == '\\' ? '/' : c;
    // Relative to the process's working folder: ".\bin\g.exe" under "/w" becomes "/w/./bin/g.exe".
    unix_path = cwd + "/" + rest;
  }
  return unix_path;
}

// Folders resolved through links during one scan: Wine's helpers of one prefix
// share their folders, so each is resolved once per scan, not once a process.
class ResolvedFolders {
 public:
  std::string resolve(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // A name without a folder, or a file directly under "/", is returned unchanged.
    if (slash == std::string::npos || slash == 0) return path;
    const std::string folder = path.substr(0, slash);
    auto it = known_.find(folder);
    if (it == known_.end()) {
      std::error_code ec;
      fs::path real = fs::weakly_canonical(fs::path(folder), ec);
      // If canonicalising fails, the folder is cached as it stands, so the failure is not retried
      // during this scan.
      it = known_.emplace(folder, ec ? folder : real.string()).first;
    }
    // substr(slash) keeps the slash, so the resolved folder and the file name join directly.
    return it->second + path.substr(slash);
  }

 private:
  std::unordered_map<std::string, std::string> known_;
};

void add_wine_clues(int proc, const std::string& pid, std::string& buffer, ResolvedFolders& folders,
                    ProcessClues& clues) {
  std::vector<std::string> args;
  // The shared buffer is cleared by each read; an unreadable cmdline leaves args empty, so no game
  // path is found.
  if (read_proc_file(proc, pid + "/cmdline", buffer)) args = split_at_zero(buffer);
  WineEnvironment env;
  if (read_proc_file(proc, pid + "/environ", buffer)) env = wine_environment(buffer);

  if (auto game = _wine_game_argument(args)) {
    std::string cwd;
    // The game argument is never empty, since _wine_game_argument returns only drive-letter or
    // .exe arguments, so front() is valid.
    const bool relative = !has_drive_letter(*game) && game->front() != '/';
    // The cwd link is read only for relative games; if it cannot be read, cwd stays empty and the
    // relative path cannot be placed.
    if (relative) cwd = read_link_at(proc, pid + "/cwd").value_or("");
    if (auto path = unresolved_unix_path(*game, wine_prefix(env), cwd))
      clues.paths.push_back(sanitize_utf8(folders.resolve(*path)));
  }
  // A Heroic name counts only when its source is epic or not set; a gog source, for example, is
  // ignored.
  if (!env.heroic_app.empty() && (env.heroic_source.empty() || env.heroic_source == "epic"))
    clues.heroic_app_name = env.heroic_app;
  // SteamAppId=0 names no app and is dropped.
  if (!env.steam_app.empty() && env.steam_app != NO_APP) clues.env_steam_app_id = env.steam_app;
}

bool is_process_id(const char* name) {
  // An empty name is rejected here; names such as "self" fail the digit check below.
  if (!*name) return false;
  for (const char* c = name; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// Declared ahead because its definition follows the public helpers it calls.
std::optional<ProcessClues> read_process(int proc, const std::string& pid, std::string& buffer,
                                         ResolvedFolders& folders);

}  // namespace

std::optional<std::string> _reaper_app_id(const std::vector<std::string>& args) {
  bool launch = false;
  for (const std::string& arg : args) {
    // Anything after "--" belongs to the launched command, so an AppId there is ignored.
    if (arg == END_OF_OPTIONS) break;
    if (arg == STEAM_LAUNCH) launch = true;
    // AppId counts only after SteamLaunch and needs at least one character after "=".
    if (launch && arg.size() > APP_ID.size() && arg.compare(0, APP_ID.size(), APP_ID) == 0) {
      std::string id = arg.substr(APP_ID.size());
      // The first AppId decides: a non-digit id or "0" gives nullopt without looking further.
      if (id.find_first_not_of("0123456789") != std::string::npos || id == NO_APP) return std::nullopt;
      return id;
    }
  }
  return std::nullopt;
}

std::optional<std::string> _wine_game_argument(const std::vector<std::string>& args) {
  // Only the first three arguments are examined.
  for (std::size_t i = 0; i < args.size() && i < GAME_ARGUMENT_SEARCH; ++i) {
    const std::string& arg = args[i];
    if (arg.empty()) return std::nullopt;
    if (is_wine_loader(arg)) continue;
    // The first argument that is not a loader decides: "C:\x.exe" or "game.exe" is returned, while
    // something like "--version" means no game.
    if (has_drive_letter(arg) || ends_with_exe(arg)) return arg;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> _wine_unix_path(std::string_view windows_path, const std::string& prefix,
                                           const std::string& cwd) {
  std::optional<std::string> path = unresolved_unix_path(windows_path, prefix, cwd);
  if (!path) return std::nullopt;
  std::error_code ec;
  fs::path real = fs::weakly_canonical(fs::path(*path), ec);
  // On error the path is returned unresolved rather than dropped.
  return ec ? *path : real.string();
}

namespace {

// What one /proc entry shows; nullopt when it tells nothing (no readable exe
// link, a reaper that launched no app).
std::optional<ProcessClues> read_process(int proc, const std::string& pid, std::string& buffer,
                                         ResolvedFolders& folders) {
  std::optional<std::string> exe = read_link_at(proc, pid + "/exe");
  if (!exe) return std::nullopt;
  ProcessClues clues;
  // A reaper's only clue is its app id; its own exe path is not reported.
  if (base_name(*exe) == REAPER) {
    if (!read_proc_file(proc, pid + "/cmdline", buffer)) return std::nullopt;
    auto id = _reaper_app_id(split_at_zero(buffer));
    if (!id) return std::nullopt;
    clues.steam_app_id = *id;
  } else if (is_wine_loader(*exe)) {
    // The loader lies in Proton's or Wine's own folder: only the game it
    // runs tells which game this is.
    add_wine_clues(proc, pid, buffer, folders, clues);
  } else {
    // For an ordinary program the exe path itself is the clue.
    clues.paths.push_back(sanitize_utf8(*exe));
  }
  return clues;
}

}  // namespace

std::vector<ProcessClues> _running_processes_in(const std::string& proc_root) {
  // A fresh reader sees every process as young, so every entry is read.
  return ProcReader(proc_root).scan();
}

ProcReader::ProcReader(std::string proc_root) : root_(std::move(proc_root)) {}

bool ProcReader::due(const Known& known, long pid) const {
  // Every entry is read during its first four scans; after that, only when pid plus scan count is
  // a multiple of 8. For pid 57, scan 7 gives 64 % 8 = 0, so it is read, and next at scan 15.
  return known.scans < PROCESS_YOUNG_SCANS ||
         (static_cast<unsigned long>(pid) + scan_) % PROCESS_REREAD_SCANS == 0;
}

std::vector<ProcessClues> ProcReader::scan() {
  std::vector<ProcessClues> processes;
  DIR* dir = ::opendir(root_.c_str());
  if (!dir) {
    // An unreadable root forgets every process, so the next scan that succeeds reads all entries
    // afresh; scan_ does not advance.
    known_.clear();
    return processes;
  }
  // Advanced before the walk so that last_scan marks the entries seen in this pass.
  ++scan_;
  const int proc = ::dirfd(dir);
  std::string buffer;
  ResolvedFolders folders;
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_process_id(entry->d_name)) continue;
    const long pid = std::strtol(entry->d_name, nullptr, 10);
    // A new number gets a zeroed Known with scans 0, which the next line resets.
    Known& known = known_[pid];
    // Another inode is another process under a reused number.
    if (known.scans == 0 || known.inode != entry->d_ino) known = Known{entry->d_ino, 0, 0, std::nullopt};
    // When not due, the clues from the last read stand, including a nullopt.
    if (due(known, pid)) known.clues = read_process(proc, entry->d_name, buffer, folders);
    ++known.scans;
    known.last_scan = scan_;
    if (known.clues) processes.push_back(*known.clues);
  }
  ::closedir(dir);
  // Numbers not seen in this pass belong to ended processes; dropping them means a reused number
  // starts young.
  std::erase_if(known_, [&](const auto& item) { return item.second.last_scan != scan_; });
  return processes;
}

std::vector<ProcessClues> running_processes() { return _running_processes_in(PROC_DIR); }

struct ProcessScan::Memory {
  std::mutex lock;
  // One reader for all calls, so its Known records carry from one call to the next.
  ProcReader reader{PROC_DIR};
};

ProcessScan::ProcessScan() : memory_(std::make_unique<Memory>()) {}
ProcessScan::~ProcessScan() = default;

std::vector<ProcessClues> ProcessScan::processes() {
  // scan changes the reader's map and counter, so concurrent callers take turns.
  std::lock_guard lock(memory_->lock);
  return memory_->reader.scan();
}

}  // namespace taldrin
