/*
 * Builds comparable forms of folder paths. normal_path picks Windows or POSIX rules by the
 * platform separator. Both split off a drive prefix, drop empty and "." components and keep a
 * single leading separator; ".." is left as it stands. folder_key lower-cases that form, so
 * same_path ignores case, trailing separators and doubled separators.
 */
#include "discovery/path_form.h"

#include <vector>

#include "discovery/unicode_text.h"
#include "platform/path_style.h"

namespace taldrin {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The non-empty components of `rest` other than ".", joined by `sep`.
std::string join_components(std::string_view rest, char sep) {
  std::string out;
  std::size_t start = 0;
  // The `<=` lets the part after the last separator be handled. For "a\b\", the parts are "a", "b"
  // and an empty one that is skipped.
  while (start <= rest.size()) {
    std::size_t end = rest.find(sep, start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += sep;
      out += part;
    }
    start = end + 1;
  }
  return out;
}

// Splits off the drive ("C:" or "\\server\share") of a path written with "\".
std::size_t windows_drive_length(std::string_view p) {
  // A letter and colon form the drive, so "C:foo" keeps foo unrooted after it.
  if (p.size() >= 2 && p[1] == ':' && is_ascii_letter(p[0])) return 2;
  // A UNC prefix needs a non-empty server and share. For \\srv\share\x the drive length covers
  // \\srv\share, and a path ending at the share is all drive.
  if (p.size() > 2 && p[0] == '\\' && p[1] == '\\' && p[2] != '\\') {
    std::size_t server_end = p.find('\\', 2);
    if (server_end == std::string_view::npos || server_end + 1 >= p.size() || p[server_end + 1] == '\\')
      return 0;
    std::size_t share_end = p.find('\\', server_end + 1);
    return share_end == std::string_view::npos ? p.size() : share_end;
  }
  return 0;
}

std::string normal_with(std::string_view path, char sep, std::size_t drive_len) {
  std::string drive(path.substr(0, drive_len));
  std::string_view rest = path.substr(drive_len);
  bool rooted = !rest.empty() && rest[0] == sep;
  std::string components = join_components(rest, sep);
  std::string out = drive + (rooted ? std::string(1, sep) : std::string()) + components;
  // A path with nothing left, such as "" or "./.", becomes ".".
  return out.empty() ? "." : out;
}

}  // namespace

std::string windows_normal_path(std::string_view path) {
  std::string p(path);
  // Slashes are turned into backslashes before the drive check, so "C:/Games" and "C:\Games"
  // normalise alike.
  for (char& c : p)
    if (c == '/') c = '\\';
  return normal_with(p, '\\', windows_drive_length(p));
}

std::string posix_normal_path(std::string_view path) { return normal_with(path, '/', 0); }

std::string normal_path(std::string_view path) {
  return PATH_SEPARATOR == '\\' ? windows_normal_path(path) : posix_normal_path(path);
}

std::string folder_key(std::string_view path) { return unicode_lower_utf8(normal_path(path)); }

bool same_path(std::string_view a, std::string_view b) { return folder_key(a) == folder_key(b); }

// Appends the separator and name with no normalising.
std::string join_path(std::string_view base, std::string_view name) {
  std::string out(base);
  out += PATH_SEPARATOR;
  out += name;
  return out;
}

}  // namespace taldrin
