// placeholder until implemented
#include "paper/rules.h"

namespace paper {
Status parseV3(const Node*, const Node*, const Node*, const Node*, const Node*,
               const MetaFields&, Document&) {
  return Status();
}
}  // namespace paper
