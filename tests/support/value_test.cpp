/*
 * Checks that Value copies, compares and destroys nested containers by content. Small handwritten
 * trees cover the equality rules, and chains built by chain() repeat the operations at great
 * depth.
 */
#include "support/value.h"

#include <gtest/gtest.h>

using support::List;
using support::Map;
using support::Number;
using support::Record;
using support::StringList;
using support::Value;

namespace {

// A chain of depth nested containers, alternating lists, maps and records.
Value chain(int depth) {
  Value v = Value(StringList{"leaf"});
  // Built with moves only: an initializer list would copy the inner value.
  for (int i = 0; i < depth; ++i) {
    // Each pass wraps the previous result, so the leaf ends up innermost. For depth 3 the result
    // is a record holding a map holding the list of 0 and the leaf.
    switch (i % 3) {
      case 0: {
        List list;
        list.push_back(Value(i));
        list.push_back(std::move(v));
        // Refills v, which was moved from just above, before the next pass reads it.
        v = std::move(list);
        break;
      }
      case 1: {
        Map map;
        map.emplace("k", std::move(v));
        map.emplace("n", Value(Number{"1.0"}));
        v = std::move(map);
        break;
      }
      default: {
        Record record;
        record.emplace_back("r", std::move(v));
        v = std::move(record);
        break;
      }
    }
  }
  return v;
}

}  // namespace

TEST(support_value, CopiesAndComparesDeeply) {
  Value a = Map{{"x", Value(List{Value(1), Value("s"), Value(Map{{"y", Value(2.5)}})})},
                {"r", Value(Record{{"b", Value(true)}, {"a", Value(nullptr)}})}};
  Value b = a;
  EXPECT_EQ(a, b);
  // Edits the innermost map of the copy; a must still hold 2.5 there, which fails if the two share
  // any nested container.
  b.as<Map>()->at("x").as<List>()->at(2).as<Map>()->at("y") = Value(2.6);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.as<Map>()->at("x").as<List>()->at(2).as<Map>()->at("y"), Value(2.5));

  Value c;
  c = a;
  EXPECT_EQ(c, a);
  c = c;  // self-assignment keeps the value
  EXPECT_EQ(c, a);

  // Record field names and order matter; map contents are compared by key.
  EXPECT_FALSE(Value(Record{{"a", Value(1)}, {"b", Value(2)}}) == Value(Record{{"b", Value(2)}, {"a", Value(1)}}));
  EXPECT_FALSE(Value(Map{{"a", Value(1)}}) == Value(Map{{"b", Value(1)}}));
  EXPECT_FALSE(Value(List{Value(1)}) == Value(List{Value(1), Value(1)}));
  // Equality needs the same type, and Number compares its text, so "1" differs from "1.0".
  EXPECT_FALSE(Value(std::int64_t{1}) == Value(1.0));
  EXPECT_FALSE(Value(Number{"1"}) == Value(Number{"1.0"}));
  EXPECT_EQ(Value(StringList{"a", "b"}), Value(StringList{"a", "b"}));
}

TEST(support_value, DeepValuesAreCopiedComparedAndDestroyedWithoutRecursion) {
  // Destruction has no assertion of its own: the chains are freed at the closing brace, and the
  // test passes only if the process survives that.
  const int depth = 300000;
  Value a = chain(depth);
  Value b = a;
  EXPECT_EQ(a, b);
  // One level less changes the outermost container too: a ends in a record (299999 % 3 is 2), c in
  // a map (299998 % 3 is 1).
  Value c = chain(depth - 1);
  EXPECT_FALSE(a == c);
  Value moved = std::move(b);
  EXPECT_EQ(moved, a);
}
