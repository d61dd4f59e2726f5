// taldrin-server: the local Taldrin server as a program, for local runs of
// the tracker and for end-to-end tests. Prints "listening on http://..." as
// its first line, then one line per session record it receives, and serves
// until Ctrl+C.
//   taldrin-server [--port N] [--demo]
#include <iostream>
#include <string>

#include "local_server.h"
#include "platform/console.h"

namespace {

std::string text_of(const taldrin::Json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end()) return "?";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// "Sitzung empfangen: Spieler 1, Celeste (epic), 75 s, 2024-03-09T18:04:11 bis ..."
void print_sessions(std::int64_t player, const taldrin::Json& records) {
  for (const auto& record : records) {
    if (!record.is_object()) continue;
    std::cout << "Sitzung empfangen: Spieler " << player << ", " << text_of(record, "title") << " ("
              << text_of(record, "store") << "), " << text_of(record, "seconds") << " s, "
              << text_of(record, "started_at") << " bis " << text_of(record, "ended_at") << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool demo = false;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--demo") {
      demo = true;
    } else if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else {
      std::cerr << "Aufruf: taldrin-server [--port N] [--demo]\n";
      return 2;
    }
  }
  try {
    taldrin::LocalTaldrinServer server(demo, static_cast<std::uint16_t>(port));
    std::cout << "listening on " << server.url() << std::endl;
    server.on_sessions(print_sessions);
    taldrin::wait_for_interrupt();
    server.stop();
  } catch (const std::exception& e) {
    std::cerr << "taldrin-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
