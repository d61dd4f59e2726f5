/*
 * Console helpers for Linux: lines go to stdout, error text to stderr, and SIGINT and SIGTERM
 * arrive through a self-pipe. The handler writes one byte into that pipe, and callers block on it
 * or poll its read end. The pipe and the handlers are set up once, on first use.
 */
#include "platform/console.h"
#include "platform/posix/console_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace taldrin {
namespace {

int g_interrupt_pipe[2] = {-1, -1};

void on_interrupt(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(g_interrupt_pipe[1], &byte, 1);
}

}  // namespace

// F_GETFD fails when descriptor 1 is not open.
bool stdout_attached() { return ::fcntl(STDOUT_FILENO, F_GETFD) != -1; }

void attach_parent_console() {}

void console_print_line(std::string_view line) {
  std::string out(line);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void survive_closed_output() { std::signal(SIGPIPE, SIG_IGN); }

void listen_for_interrupt() {
  // This runs only once, because a later call sees the read end already set. If pipe2 fails, no
  // handler is installed.
  if (g_interrupt_pipe[0] >= 0 || ::pipe2(g_interrupt_pipe, O_CLOEXEC) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

int interrupt_descriptor() {
  listen_for_interrupt();
  return g_interrupt_pipe[0];
}

void wait_for_interrupt() {
  listen_for_interrupt();
  char byte;
  // A read interrupted by the signal itself is retried until the handler's byte arrives.
  while (::read(g_interrupt_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

void show_error_box(std::string_view title, std::string_view message) {
  // Linux has no system-wide message box; standard error is the closest thing.
  std::string out(title);
  out += ": ";
  out += message;
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace taldrin
