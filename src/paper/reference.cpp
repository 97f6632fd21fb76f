// placeholder until implemented
#include "paper/rules.h"

namespace paper {
Result<std::optional<Reference>> reference(const Node*, std::string_view) {
  return std::optional<Reference>();
}
}  // namespace paper
