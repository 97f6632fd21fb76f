#include "support/value.h"

namespace support {
namespace {

// Moves the direct children of v out into pending, leaving v's containers empty.
void detachChildren(Value& v, std::vector<Value>& pending) {
  if (auto* list = v.as<List>()) {
    for (auto& child : *list) pending.push_back(std::move(child));
    list->clear();
  } else if (auto* map = v.as<Map>()) {
    while (!map->empty()) {
      auto node = map->extract(map->begin());
      pending.push_back(std::move(node.mapped()));
    }
  } else if (auto* record = v.as<Record>()) {
    for (auto& field : *record) pending.push_back(std::move(field.second));
    record->clear();
  }
}

bool hasChildren(const Value& v) {
  if (auto* list = v.as<List>()) return !list->empty();
  if (auto* map = v.as<Map>()) return !map->empty();
  if (auto* record = v.as<Record>()) return !record->empty();
  return false;
}

}  // namespace

Value::~Value() {
  if (!hasChildren(*this)) return;
  std::vector<Value> pending;
  detachChildren(*this, pending);
  while (!pending.empty()) {
    Value last = std::move(pending.back());
    pending.pop_back();
    detachChildren(last, pending);
  }
}

bool Value::operator==(const Value& other) const { return data == other.data; }

}  // namespace support
