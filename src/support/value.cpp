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

// Makes target a deep copy of source with an explicit work list: containers
// are first created with null children, whose copies are then filled in.
void copyInto(Value& target, const Value& source) {
  std::vector<std::pair<Value*, const Value*>> work{{&target, &source}};
  while (!work.empty()) {
    auto [to, from] = work.back();
    work.pop_back();
    if (const auto* list = from->as<List>()) {
      to->data = List(list->size());
      auto& copy = *to->as<List>();
      for (std::size_t i = 0; i < list->size(); ++i) work.emplace_back(&copy[i], &(*list)[i]);
    } else if (const auto* map = from->as<Map>()) {
      to->data = Map{};
      auto& copy = *to->as<Map>();
      for (const auto& [key, child] : *map) {
        auto it = copy.emplace_hint(copy.end(), key, Value());
        work.emplace_back(&it->second, &child);
      }
    } else if (const auto* record = from->as<Record>()) {
      to->data = Record(record->size());
      auto& copy = *to->as<Record>();
      for (std::size_t i = 0; i < record->size(); ++i) {
        copy[i].first = (*record)[i].first;
        work.emplace_back(&copy[i].second, &(*record)[i].second);
      }
    } else {
      to->data = from->data;  // a scalar or a list of strings
    }
  }
}

}  // namespace

Value::Value(const Value& other) : data(nullptr) { copyInto(*this, other); }

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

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

bool Value::operator==(const Value& other) const {
  std::vector<std::pair<const Value*, const Value*>> work{{this, &other}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    if (a->data.index() != b->data.index()) return false;
    if (const auto* list = a->as<List>()) {
      const auto& other_list = *b->as<List>();
      if (list->size() != other_list.size()) return false;
      for (std::size_t i = 0; i < list->size(); ++i) work.emplace_back(&(*list)[i], &other_list[i]);
    } else if (const auto* map = a->as<Map>()) {
      const auto& other_map = *b->as<Map>();
      if (map->size() != other_map.size()) return false;
      for (auto i = map->begin(), j = other_map.begin(); i != map->end(); ++i, ++j) {
        if (i->first != j->first) return false;
        work.emplace_back(&i->second, &j->second);
      }
    } else if (const auto* record = a->as<Record>()) {
      const auto& other_record = *b->as<Record>();
      if (record->size() != other_record.size()) return false;
      for (std::size_t i = 0; i < record->size(); ++i) {
        if ((*record)[i].first != other_record[i].first) return false;
        work.emplace_back(&(*record)[i].second, &other_record[i].second);
      }
    } else if (a->data != b->data) {
      return false;
    }
  }
  return true;
}

}  // namespace support
