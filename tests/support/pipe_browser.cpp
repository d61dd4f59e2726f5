#include "support/pipe_browser.h"

#include <sstream>

#include "common/text.h"

namespace taldrin::testing {
namespace fs = std::filesystem;
namespace {

fs::path pipe_browser_exe() {
#ifdef _WIN32
  return binary_dir() / "taldrin_pipe_browser.exe";
#else
  return binary_dir() / "taldrin_pipe_browser";
#endif
}

}  // namespace

PipeBrowser::PipeBrowser(const WindowWorld& world)
    : record_(world.record().parent_path() / "browser.txt"),
      page_(world.record().parent_path() / "seite.txt"),
      out_("TALDRIN_PIPE_BROWSER_OUT", path_to_utf8(record_)),
      page_env_("TALDRIN_PIPE_BROWSER_PAGE", path_to_utf8(page_)) {
  const fs::path target = world.bin() / program_file_name("msedge");
  fs::create_directories(target.parent_path());
  fs::copy_file(pipe_browser_exe(), target, fs::copy_options::overwrite_existing);
  // Creates the page file empty, so the browser finds a page before any test calls show.
  show("");
}

void PipeBrowser::show(const std::string& text) const {
  // Half a page read at the wrong moment only shows on the next look.
  write_bytes(page_, text);
}

std::string PipeBrowser::file_name() const { return program_file_name("msedge"); }

std::vector<PipeBrowserRun> PipeBrowser::runs() const {
  std::vector<PipeBrowserRun> out;
  std::istringstream in(read_bytes(record_));
  for (std::string line; std::getline(in, line);) {
    // Drops a trailing carriage return, left when the record was written with Windows line
    // endings.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("start ", 0) == 0) {
      out.push_back({std::stoi(line.substr(6)), {}, {}, {}, {}, false});
    } else if (out.empty()) {
      continue;
    } else if (line.rfind("arg:", 0) == 0) {
      out.back().args.push_back(line.substr(4));
    } else if (line.rfind("call:", 0) == 0) {
      out.back().calls.push_back(line.substr(5));
    } else if (line.rfind("navigate:", 0) == 0) {
      out.back().navigations.push_back(line.substr(9));
    } else if (line.rfind("exit ", 0) == 0) {
      out.back().exited = true;
    } else {
      // Any other line, such as "fd:3", is kept as a note of the latest run.
      out.back().notes.push_back(line);
    }
  }
  return out;
}

}  // namespace taldrin::testing
