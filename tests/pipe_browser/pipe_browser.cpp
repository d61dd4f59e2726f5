// Stand-in for a Chromium-based browser started with --remote-debugging-pipe:
// it speaks the DevTools protocol on its descriptors 3 (requests) and 4
// (answers), each message JSON ended by a NUL byte, and serves one page whose
// visible text is the content of the file TALDRIN_PIPE_BROWSER_PAGE (read at
// every evaluation), or the --app address when that is not set; a script that
// begins "[location.origin" gets [origin, text].
// It appends to the file TALDRIN_PIPE_BROWSER_OUT: "start PID", one "arg:TEXT"
// per argument, the descriptors open at start ("fd:N", Linux), whether the
// handle named by TALDRIN_PIPE_BROWSER_CANARY was inherited ("canary:open" or
// "canary:closed", Windows), one "call:METHOD" per request, "navigate:URL" for
// each Page.navigate (whose address the page then shows) and "exit PID".
// TALDRIN_PIPE_BROWSER_MODE "silent" reads requests but never answers.
// Like a real browser it fills the folder given as --user-data-dir.
// It never lives longer than a few minutes, so a forgotten one goes away.
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../stand_in/program_arguments.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using Json = nlohmann::json;

constexpr int REQUESTS_FD = 3;
constexpr int ANSWERS_FD = 4;
constexpr int HIGHEST_FD_CHECKED = 1024;
constexpr auto LONGEST_LIFE = std::chrono::minutes(3);
constexpr const char* PAGE_TARGET = "SEITE-1";
constexpr const char* SESSION = "SITZUNG-1";

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v ? v : fallback;
}

void record(const std::string& line) {
  const std::string out = env_or("TALDRIN_PIPE_BROWSER_OUT", "");
  if (out.empty()) return;
  std::ofstream(out, std::ios::app | std::ios::binary) << line << "\n";
}

#ifdef _WIN32
int own_pid() { return static_cast<int>(GetCurrentProcessId()); }
long long read_fd(int fd, char* buf, unsigned n) { return _read(fd, buf, n); }
long long write_fd(int fd, const char* buf, unsigned n) { return _write(fd, buf, n); }

// The canary is a named, signalled event that the test made inheritable;
// TALDRIN_PIPE_BROWSER_CANARY holds "HANDLE-NUMBER:NAME". The handle number
// may name some other object of this process, so it counts as inherited only
// when resetting it resets the named event. The number is looked at before
// the event is opened here, or that opening could itself get the number.
void record_inheritance() {
  const std::string canary = env_or("TALDRIN_PIPE_BROWSER_CANARY", "");
  const auto colon = canary.find(':');
  if (colon == std::string::npos) return;
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(std::stoll(canary.substr(0, colon))));
  std::string name = canary.substr(colon + 1);
  DWORD flags = 0;
  bool open = false;
  if (GetHandleInformation(h, &flags)) {
    HANDLE named = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (named && ResetEvent(h)) {
      open = WaitForSingleObject(named, 0) == WAIT_TIMEOUT;
      SetEvent(named);
    }
    if (named) CloseHandle(named);
  }
  record(open ? "canary:open" : "canary:closed");
}
#else
int own_pid() { return static_cast<int>(::getpid()); }
long long read_fd(int fd, char* buf, unsigned n) { return ::read(fd, buf, n); }
long long write_fd(int fd, const char* buf, unsigned n) { return ::write(fd, buf, n); }

void record_inheritance() {
  for (int fd = 0; fd < HIGHEST_FD_CHECKED; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) record("fd:" + std::to_string(fd));
  }
}
#endif

std::string app_address(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a.rfind("--app=", 0) == 0) return a.substr(6);
  }
  return "";
}

void fill_profile(const std::vector<std::string>& args) {
  const std::string option = "--user-data-dir=";
  for (const auto& a : args) {
    if (a.rfind(option, 0) != 0) continue;
    const std::string utf8 = a.substr(option.size());
    const std::filesystem::path folder(std::u8string(utf8.begin(), utf8.end()));
    std::error_code ec;
    std::filesystem::create_directories(folder / "Default", ec);
    std::ofstream(folder / "Default" / "Cookies", std::ios::binary) << "signed in";
  }
}

std::string page_text(const std::string& app) {
  const std::string file = env_or("TALDRIN_PIPE_BROWSER_PAGE", "");
  if (file.empty()) return app;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The page's location.origin: scheme and host of its address, lower case.
std::string origin_of(const std::string& address) {
  const size_t scheme = address.find("://");
  if (scheme == std::string::npos) return "null";
  std::string origin = address.substr(0, address.find_first_of("/?#", scheme + 3));
  for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return origin;
}

void send(const Json& message) {
  std::string bytes = message.dump();
  bytes.push_back('\0');
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    long long n = write_fd(ANSWERS_FD, p, static_cast<unsigned>(left));
    if (n <= 0) std::exit(1);
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// The answer to one request; false when the browser is to close.
bool answer(const Json& request, std::string& app) {
  const std::string method = request.value("method", "");
  Json reply{{"id", request.value("id", 0)}};
  if (request.contains("sessionId")) reply["sessionId"] = request["sessionId"];
  const Json params = request.value("params", Json::object());
  if (method == "Target.getTargets") {
    // An event first: answers and events arrive interleaved.
    send({{"method", "Target.targetInfoChanged"}, {"params", {{"targetInfo", {{"type", "page"}}}}}});
    reply["result"] = {{"targetInfos",
                        Json::array({{{"targetId", "DIENST-1"}, {"type", "service_worker"}},
                                     {{"targetId", PAGE_TARGET}, {"type", "page"}, {"url", app}}})}};
  } else if (method == "Target.attachToTarget") {
    if (params.value("targetId", "") == PAGE_TARGET && params.value("flatten", false)) {
      reply["result"] = {{"sessionId", SESSION}};
    } else {
      reply["error"] = {{"code", -32602}, {"message", "No target with given id found"}};
    }
  } else if (method == "Runtime.evaluate") {
    if (request.value("sessionId", "") != SESSION || !params.value("returnByValue", false)) {
      reply["error"] = {{"code", -32601}, {"message", "'Runtime.evaluate' wasn't found"}};
    } else {
      // A script asking for the origin beside the text gets both, as the
      // Epic sign-in's does; any other gets the text.
      const std::string expression = params.value("expression", "");
      if (expression.rfind("[location.origin", 0) == 0) {
        reply["result"] = {{"result", {{"type", "object"}, {"value", Json::array({origin_of(app), page_text(app)})}}}};
      } else {
        reply["result"] = {{"result", {{"type", "string"}, {"value", page_text(app)}}}};
      }
    }
  } else if (method == "Page.navigate") {
    if (request.value("sessionId", "") != SESSION) {
      reply["error"] = {{"code", -32601}, {"message", "'Page.navigate' wasn't found"}};
    } else {
      app = params.value("url", "");
      record("navigate:" + app);
      reply["result"] = {{"frameId", PAGE_TARGET}};
    }
  } else if (method == "Browser.close") {
    reply["result"] = Json::object();
    send(reply);
    return false;
  } else {
    reply["error"] = {{"code", -32601}, {"message", "'" + method + "' wasn't found"}};
  }
  send(reply);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = stand_in::program_arguments(argc, argv);
  record("start " + std::to_string(own_pid()));
  for (const auto& a : args) record("arg:" + a);
  record_inheritance();
  fill_profile(args);
  std::thread([] {
    std::this_thread::sleep_for(LONGEST_LIFE);
    std::exit(2);
  }).detach();

  const bool silent = env_or("TALDRIN_PIPE_BROWSER_MODE", "") == "silent";
  std::string app = app_address(args);
  std::string pending;
  char buf[4096];
  for (;;) {
    long long n = read_fd(REQUESTS_FD, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t end;
    while ((end = pending.find('\0')) != std::string::npos) {
      Json request = Json::parse(pending.substr(0, end), nullptr, false);
      pending.erase(0, end + 1);
      record("call:" + request.value("method", std::string("?")));
      if (silent) continue;
      if (!answer(request, app)) {
        record("exit " + std::to_string(own_pid()));
        return 0;
      }
    }
  }
  record("exit " + std::to_string(own_pid()));
  return 0;
}
