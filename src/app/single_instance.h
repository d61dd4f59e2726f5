// One tracker at a time: a named mutex tells whether a tracker already runs,
// and the instance file running.json tells a second start where to find the
// running tracker's control server so it can ask it to show its window.
#pragma once
#include <string>

namespace taldrin {

// True when this process may run as the only tracker; every failure counts
// as "no other tracker".
bool single_instance();

// Writes running.json with `url`, the control server's `key` and this
// process's number, readable by this account only; failures ignored.
void note_running(const std::string& url, const std::string& key);

// POSTs "/show" with the recorded key to the running tracker; true when it
// answered with success.
bool wake_running();

}  // namespace taldrin
