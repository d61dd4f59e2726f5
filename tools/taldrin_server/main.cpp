// taldrin-server: the local Taldrin server as a program, for local runs of
// the tracker and for end-to-end tests. Prints "listening on http://..." as
// its first line, then serves until Ctrl+C.
//   taldrin-server [--port N] [--demo]
#include <iostream>
#include <string>

#include "local_server.h"
#include "platform/console.h"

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
    taldrin::wait_for_interrupt();
    server.stop();
  } catch (const std::exception& e) {
    std::cerr << "taldrin-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
