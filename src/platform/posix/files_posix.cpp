/*
 * File helpers for Linux: whole-file reads that tell an error apart from an empty file, and atomic
 * replacement. Replacement writes a uniquely named temporary file beside the target, syncs it and
 * renames it over the target. Further helpers set or check owner-only permissions.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace taldrin {
namespace {

constexpr mode_t OWNER_FILE_MODE = 0600;
constexpr mode_t OWNER_FOLDER_MODE = 0700;

std::filesystem::path temp_name_beside(const std::filesystem::path& path) {
  // The process id plus a shared counter make each temporary name unique across processes and
  // threads, for example save.json.tmp-1234-0.
  static std::atomic<unsigned> counter{0};
  auto name = path.filename().native() + ".tmp-" + std::to_string(getpid()) + "-" +
              std::to_string(counter++);
  return path.parent_path() / name;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> read_file(const std::filesystem::path& path) {
  // Plain reads, so that a read error (EIO, a folder in the file's place)
  // is told apart from an empty file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return std::nullopt;
      return data;
    }
    data.append(buf, static_cast<size_t>(n));
  }
}

bool replace_file(const std::filesystem::path& path, std::string_view data, bool owner_only) {
  const auto tmp = temp_name_beside(path);
  // The profile is the player's alone: no file in it is for other accounts.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, OWNER_FILE_MODE);
  if (fd < 0) return false;
  // fsync runs before the rename, so the new content is on disk before the name points to it.
  bool ok = write_all(fd, data) && ::fsync(fd) == 0;
  // close runs even after a failed write, and a failed close also counts as failure.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

bool restrict_folder_to_owner(const std::filesystem::path& folder) {
  return ::chmod(folder.c_str(), OWNER_FOLDER_MODE) == 0;
}

bool is_owner_only(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // Any group or other permission bit (mask 0077) means the file is not owner-only; a failed stat
  // also counts as not owner-only.
  return (st.st_mode & 0077) == 0;
}

}  // namespace taldrin
