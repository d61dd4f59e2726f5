// Points the Epic settings of the test process at an in-process fake of
// Epic's services for the scope, with a known client, and helpers to read
// what the log holds.
#pragma once
#include <memory>
#include <string>

#include "epic/epic_settings.h"
#include "epic_fake.h"

namespace taldrin::testing {

inline constexpr const char* FAKE_CLIENT_ID = "3f1c9a0e5b7d4c2aa8e6f0b1d2c3e4f5";
inline constexpr const char* FAKE_CLIENT_SECRET = "9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b";

class ScopedEpicFake {
 public:
  ScopedEpicFake();
  ~ScopedEpicFake();
  ScopedEpicFake(const ScopedEpicFake&) = delete;
  ScopedEpicFake& operator=(const ScopedEpicFake&) = delete;

  fake::EpicFake& fake() { return *fake_; }
  // Settings of this fake (to change and pass to use_epic_settings).
  EpicSettings settings() const;

 private:
  EpicSettings saved_;
  std::unique_ptr<fake::EpicFake> fake_;
};

// An address on 127.0.0.1 where nothing listens.
std::string closed_local_address();

// All lines of the daily log, joined by "\n".
std::string whole_log();

}  // namespace taldrin::testing
