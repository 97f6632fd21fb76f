/*
 * Reads values out of a decoded JSON text and copies, destroys and compares nested Value trees.
 * Decoded finds its way by token indexes: end skips a whole subtree, and the members table gives
 * an object's names in sorted order. The Value operations and the Decoded comparison keep pending
 * nodes in a vector instead of calling themselves, so nesting depth costs heap rather than stack.
 * Code added here that walks children should do the same.
 */
#include "support/value.h"

#include <algorithm>

namespace support {

std::size_t Decoded::size() const {
  if (kind() != Kind::Array) return text_->memberCount(node_);
  std::size_t n = 0;
  // Hops from one element to the next through end, so nested descendants are not counted. The cost
  // grows with the number of elements, unlike for objects, whose count is stored.
  for (std::uint32_t i = node_ + 1, last = end(); i < last; i = text_->end(i)) ++n;
  return n;
}

std::vector<Decoded> Decoded::elements() const {
  std::vector<Decoded> out;
  if (kind() != Kind::Array) return out;
  for (std::uint32_t i = node_ + 1, last = end(); i < last; i = out.back().end()) out.emplace_back(text_, i);
  return out;
}

// The value must be an object and i below size(); neither is checked, here or in value.
std::string_view Decoded::key(std::size_t i) const {
  return text_->bytes(text_->memberName(node_, i));
}

Decoded Decoded::value(std::size_t i) const {
  return Decoded(text_, text_->memberName(node_, i) + 1);
}

std::optional<Decoded> Decoded::member(std::string_view name) const {
  if (kind() != Kind::Object) return std::nullopt;
  // The first entry holds the count, hence the + 1. For {"b":1,"a":2} the tokens are object 0, "b"
  // 1, 1 at 2, "a" 3, 2 at 4, and members is 2, 3, 1. Looking up "a" finds name token 3 and
  // returns the value at token 4.
  const auto* first = text_->members.data() + text_->tokens[node_].start + 1;
  const auto* last = first + size();
  const auto* found = std::lower_bound(first, last, name, [&](std::uint32_t k, std::string_view n) {
    return text_->bytes(k) < n;
  });
  if (found == last || text_->bytes(*found) != name) return std::nullopt;
  return Decoded(text_, *found + 1);
}

// Numbers compare by their text, so 1 and 1.0 differ. Objects compare in key order, so the order
// of members in the text does not matter.
bool operator==(const Decoded& a, const Decoded& b) {
  std::vector<std::pair<Decoded, Decoded>> work{{a, b}};
  while (!work.empty()) {
    auto [x, y] = std::move(work.back());
    work.pop_back();
    if (x.kind() != y.kind()) return false;
    if (x.kind() == Decoded::Kind::Array) {
      const std::vector<Decoded> xs = x.elements(), ys = y.elements();
      if (xs.size() != ys.size()) return false;
      for (std::size_t i = 0; i < xs.size(); ++i) work.emplace_back(xs[i], ys[i]);
    } else if (x.kind() == Decoded::Kind::Object) {
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (x.key(i) != y.key(i)) return false;
        work.emplace_back(x.value(i), y.value(i));
      }
    } else if (x.bytes() != y.bytes()) {
      return false;
    }
  }
  return true;
}

namespace {

// Moves the direct children of v out into pending, leaving v's containers empty.
void detachChildren(Value& v, std::vector<Value>& pending) {
  if (auto* list = v.as<List>()) {
    for (auto& child : *list) pending.push_back(std::move(child));
    list->clear();
  } else if (auto* map = v.as<Map>()) {
    // Extracting the node hands over its mapped value for moving, and the loop ends with the map
    // empty.
    while (!map->empty()) {
      auto node = map->extract(map->begin());
      pending.push_back(std::move(node.mapped()));
    }
  } else if (auto* record = v.as<Record>()) {
    for (auto& field : *record) pending.push_back(std::move(field.second));
    record->clear();
  }
}

// StringList and Decoded count as childless because they hold no Value.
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
      // The list gets its full size before pointers to its elements are queued; growing it later
      // would invalidate them. Records follow the same rule, and map nodes do not move on
      // insertion.
      to->data = List(list->size());
      auto& copy = *to->as<List>();
      for (std::size_t i = 0; i < list->size(); ++i) work.emplace_back(&copy[i], &(*list)[i]);
    } else if (const auto* map = from->as<Map>()) {
      to->data = Map{};
      auto& copy = *to->as<Map>();
      for (const auto& [key, child] : *map) {
        // Source keys arrive in ascending order, so the end is the right hint and no search is
        // needed.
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
      // A Decoded also lands here; its copy shares the text through the shared_ptr.
      to->data = from->data;  // a scalar or a list of strings
    }
  }
}

}  // namespace

Value::Value(const Value& other) : data(nullptr) { copyInto(*this, other); }

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // The copy is finished before the old contents go, so other may be a descendant of this value,
    // and a copy that throws leaves this value unchanged.
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Value::~Value() {
  // Ends the work for values already emptied by the loop below, whose own destructors run this
  // same code.
  if (!hasChildren(*this)) return;
  std::vector<Value> pending;
  detachChildren(*this, pending);
  while (!pending.empty()) {
    // last gives up its children before it is destroyed at the end of the round, so its destructor
    // has nothing to descend into.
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
    // Different alternatives are unequal even for the same number: an int64 1 does not equal a
    // double 1.0 or a Number "1".
    if (a->data.index() != b->data.index()) return false;
    if (const auto* list = a->as<List>()) {
      const auto& other_list = *b->as<List>();
      if (list->size() != other_list.size()) return false;
      for (std::size_t i = 0; i < list->size(); ++i) work.emplace_back(&(*list)[i], &other_list[i]);
    } else if (const auto* map = a->as<Map>()) {
      const auto& other_map = *b->as<Map>();
      if (map->size() != other_map.size()) return false;
      // j needs no end check because the sizes were found equal above.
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
