// Whether the test program runs under Wine, which keeps no Windows file
// rights (no DACL is stored), so owner-only checks can only be made on a
// real Windows or on Linux.
#pragma once

namespace taldrin::testing {

bool running_under_wine();

}  // namespace taldrin::testing
