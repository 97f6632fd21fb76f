// One libFuzzer target; VESK_FUZZ_TARGET names the harness it runs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::Target* target = fuzz::find(VESK_FUZZ_TARGET);
  if (target == nullptr) __builtin_trap();
  target->run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
