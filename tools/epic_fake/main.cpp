// The fake Epic service as a program for end-to-end runs. Prints
// "listening on http://127.0.0.1:PORT" first, then serves until killed.
//   epic_fake --client-id ID --client-secret SECRET [--port N]
//             [--display-name NAME] [--code CODE]... [--game NS:ID:TITLE]...
//             [--sign-in-after SECONDS]
// With --sign-in-after the sign-in page shows no code until that many
// seconds have passed or /fake/sign-in was posted to.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "epic_fake.h"

int main(int argc, char** argv) {
  std::string id, secret, name = "Spieler";
  unsigned short port = 0;
  std::vector<std::string> codes, games;
  int sign_in_after = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--client-id") id = value;
    else if (key == "--client-secret") secret = value;
    else if (key == "--port") port = static_cast<unsigned short>(std::stoi(value));
    else if (key == "--display-name") name = value;
    else if (key == "--code") codes.push_back(value);
    else if (key == "--game") games.push_back(value);
    else if (key == "--sign-in-after") sign_in_after = std::stoi(value);
    else {
      std::cerr << "unknown option " << key << "\n";
      return 2;
    }
  }
  taldrin::fake::EpicFake fake(id, secret, port);
  fake.set_display_name(name);
  for (auto& c : codes) fake.accept_code(c);
  for (auto& g : games) {
    auto a = g.find(':'), b = g.find(':', a == std::string::npos ? a : a + 1);
    if (b == std::string::npos) {
      std::cerr << "--game wants NS:ID:TITLE\n";
      return 2;
    }
    fake.add_game(g.substr(0, a), g.substr(a + 1, b - a - 1), g.substr(b + 1));
  }
  if (sign_in_after >= 0) {
    fake.require_sign_in();
    std::thread([&fake, sign_in_after] {
      std::this_thread::sleep_for(std::chrono::seconds(sign_in_after));
      fake.sign_in();
    }).detach();
  }
  std::cout << "listening on " << fake.base_url() << std::endl;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
