// The Linux side of the console's interrupt: a descriptor to wait on beside
// others (the tray loop waits on it together with the session bus).
#pragma once

namespace taldrin {

// Starts listening for SIGINT and SIGTERM (listen_for_interrupt) and returns
// the descriptor that becomes readable when one arrives.
int interrupt_descriptor();

}  // namespace taldrin
