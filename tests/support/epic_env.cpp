/*
 * Installs an in-process fake of Epic's services as the process-wide Epic settings for one scope,
 * restoring the earlier settings on destruction, and offers helpers for an unused loopback address
 * and the full log text.
 */
#include "support/epic_env.h"

#include <boost/asio.hpp>

#include "profile/log.h"

namespace taldrin::testing {

ScopedEpicFake::ScopedEpicFake()
    : saved_(epic_settings()),
      fake_(std::make_unique<fake::EpicFake>(FAKE_CLIENT_ID, FAKE_CLIENT_SECRET)) {
  use_epic_settings(settings());
}

ScopedEpicFake::~ScopedEpicFake() { use_epic_settings(saved_); }

EpicSettings ScopedEpicFake::settings() const {
  auto base = fake_->base_url();
  // The client and all four URL slots point at the one base URL of the fake.
  return {FAKE_CLIENT_ID, FAKE_CLIENT_SECRET, base, base, base, base};
}

std::string closed_local_address() {
  // A port the system just handed out and that is closed again at once.
  namespace asio = boost::asio;
  asio::io_context io;
  // Port 0 lets the system choose a free port, which is read and then released.
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  auto port = acceptor.local_endpoint().port();
  acceptor.close();
  return "http://127.0.0.1:" + std::to_string(port);
}

std::string whole_log() {
  std::string text;
  for (const auto& line : read_log(100000)) text += line + "\n";
  return text;
}

}  // namespace taldrin::testing
