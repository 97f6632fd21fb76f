// placeholder until implemented
#include "paper/rules.h"

namespace paper {
std::function<Status(const Node*)> validateLegacy(const Node*) {
  return [](const Node*) { return Status(); };
}
}  // namespace paper
