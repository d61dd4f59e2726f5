// The Epic launcher's catalogue cache (catcache.bin): base64 around a JSON
// array of catalogue items. An input starting with "{" or "[" is taken as the
// JSON inside and encoded first, so the JSON reader is reached directly too.
#include <cstdint>

#include "epic/epic_estimate.h"
#include "epic/epic_text.h"
#include "support/fuzz_env.h"

using namespace taldrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  bool json_inside = !text.empty() && (text.front() == '[' || text.front() == '{');
  std::string bytes = json_inside ? base64_encode(text) : std::string(text);
  EpicTitles titles;
  add_catalog_cache_titles(bytes, titles);
  for (const auto& title : sorted_titles(titles))
    if (title.empty()) __builtin_trap();
  return 0;
}
