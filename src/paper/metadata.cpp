// placeholder until implemented
#include "paper/rules.h"

namespace paper {
Status validateMetadata(support::Map&) { return Status(); }
}  // namespace paper
