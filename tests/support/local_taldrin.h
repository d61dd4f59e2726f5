// A local Taldrin server with the demo account, started for one test in a
// fresh profile, and clients for it with a short wait limit so a broken
// test fails in seconds rather than after the product's 30 seconds.
#pragma once
#include <chrono>
#include <memory>

#include "local_server.h"
#include "profile/profile_dir.h"
#include "server/taldrin.h"
#include "support/test_env.h"

namespace taldrin::testing {

inline constexpr std::chrono::milliseconds TEST_WAIT_LIMIT{5000};

class LocalTaldrin {
 public:
  LocalTaldrin() : server_(/*demo=*/true) {}
  LocalTaldrinServer& server() { return server_; }
  std::unique_ptr<Taldrin> client(std::chrono::milliseconds wait = TEST_WAIT_LIMIT) {
    return std::make_unique<Taldrin>(server_.url(), wait);
  }
  const std::filesystem::path& session_file() const { return profile().session_file; }

 private:
  ScopedProfile profile_;
  LocalTaldrinServer server_;
};

}  // namespace taldrin::testing
