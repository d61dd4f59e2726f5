// The comparison form of game titles. Launchers and the server spell titles
// differently; every comparison of titles (library, ignore list, sessions,
// detection) goes through normalize, whose result the server calls "norm"
// and compares byte for byte, so the steps must stay exactly as they are.
#pragma once
#include <string>
#include <string_view>

namespace taldrin {

// The normalised title: only "a"-"z", "0"-"9" and single inner spaces, edition
// words removed; possibly empty. Never fails; invalid UTF-8 counts as U+FFFD.
std::string normalize(std::string_view title);

}  // namespace taldrin
