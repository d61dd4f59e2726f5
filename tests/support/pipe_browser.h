// The stand-in browser that speaks the DevTools protocol on descriptors 3
// and 4 (tests/pipe_browser), installed where the program looks for Edge,
// and what it recorded.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "support/window_world.h"

namespace taldrin::testing {

struct PipeBrowserRun {
  int pid = 0;
  std::vector<std::string> args;
  std::vector<std::string> notes;  // "fd:N", "canary:…"
  std::vector<std::string> calls;  // methods received, in order
  std::vector<std::string> navigations;  // addresses of Page.navigate, in order
  bool exited = false;
};

class PipeBrowser {
 public:
  // Puts the stand-in on the world's PATH as "msedge"; its record and page
  // files live in the world's folder.
  explicit PipeBrowser(const WindowWorld& world);

  // The page text the browser shows from now on.
  void show(const std::string& text) const;
  std::vector<PipeBrowserRun> runs() const;
  std::string file_name() const;  // "msedge" or "msedge.exe"

 private:
  std::filesystem::path record_, page_;
  ScopedEnv out_, page_env_;
};

}  // namespace taldrin::testing
