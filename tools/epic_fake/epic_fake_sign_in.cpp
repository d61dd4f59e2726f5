// The fake's web sign-in: until the player has signed in, Epic's redirect
// page shows its JSON with "authorizationCode": null; this page shows the
// same text and reloads itself, so a window watching it sees the code
// appear once the sign-in has happened.
#include "epic_fake.h"

namespace taldrin::fake {
namespace {

constexpr const char* WAITING_PAGE =
    "<!doctype html><html><head><meta charset=\"utf-8\">"
    "<meta http-equiv=\"refresh\" content=\"1\"><title>Epic Games - Anmelden</title></head>"
    "<body><pre>{\"warning\":\"Do not share this code with any 3rd party service.\","
    "\"redirectUrl\":null,\"authorizationCode\":null,\"exchangeCode\":null,\"sid\":null}</pre>"
    "</body></html>";

}  // namespace

void EpicFake::require_sign_in() {
  std::lock_guard lock(mutex_);
  sign_in_pending_ = true;
}

void EpicFake::sign_in() {
  std::lock_guard lock(mutex_);
  sign_in_pending_ = false;
}

EpicFake::Reply EpicFake::waiting_page() { return {200, "text/html; charset=utf-8", WAITING_PAGE, ""}; }

}  // namespace taldrin::fake
