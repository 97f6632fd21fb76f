/*
 * Runs paper::validateMetadata over small variations of a valid metadata map and compares the
 * exact message it returns. Builder functions make a fresh map for each case, a case's lambda
 * spoils or changes one thing in it, and runCases validates the result. The two base maps differ
 * in how the keywords are held, a StringList or a List of Values, and so have their own keyword
 * rules. Validation also writes to the map it is given, so some tests look at the map after the
 * call. Cases with two faults at once pin down which check reports first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/testutil.h"
#include "paper/rules.h"

namespace {

using support::List;
using support::Map;
using support::StringList;
using support::Value;
using testutil::accepted;

// The parameters are Values rather than strings so that a case can pass a number where text is
// required. All three members are set here; a case about an absent member erases it afterwards.
Map review(Value reviewer, Value result, Value note) {
  Map m;
  m["reviewer"] = std::move(reviewer);
  m["result"] = std::move(result);
  m["note"] = std::move(note);
  return m;
}

// The values a template paper yields: keywords as a list of strings.
Map templateMetadata() {
  Map m;
  m["type"] = "paper";
  m["title"] = "Quorum Reads";
  m["subject"] = "Distributed systems";
  // A StringList can hold nothing but strings, so the template keyword cases only need to cover
  // missing, empty and blank ones.
  m["keywords"] = StringList{"quorum", "replication"};
  m["authors"] = StringList{"Ada Example"};
  m["review"] = review("Cora", "passed", "Fine.");
  return m;
}

// The values a legacy paper yields: keywords as a JSON array.
Map legacyMetadata() {
  Map m = templateMetadata();
  // A List takes Values of mixed kinds, which is what lets LegacyKeywords put a number, a null or
  // a nested array among the keywords.
  m["keywords"] = List{Value("quorum"), Value("replication")};
  // A member beyond those the template base has. ValidMetadataOfBothFormatsPasses compares the
  // whole map, so it must come through validation unchanged as the floating-point 4.0.
  m["pages"] = 4.0;
  return m;
}

// Takes Values for the same reason as review: one case passes the start as the number 20250101.0.
Map period(Value cadence, Value start, Value end) {
  Map m;
  m["cadence"] = std::move(cadence);
  m["start"] = std::move(start);
  m["end"] = std::move(end);
  return m;
}

// Everything but the period comes from the valid template base, so the outcome of a case depends
// on the period alone unless the case spoils something else too.
Map newsletter(Value cadence, Value start, Value end) {
  Map m = templateMetadata();
  m["type"] = "newsletter";
  m["period"] = period(std::move(cadence), std::move(start), std::move(end));
  return m;
}

// The count is of pieces, not of bytes: 80 times the three-byte character used below is 240 bytes.
// That is how the subject cases tell a limit in characters from one in bytes.
std::string repeat(std::string_view piece, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// One variation of a base map. The change runs on a map built for this case alone, and the error
// is compared as a whole, so a reworded message fails the test.
struct Case {
  std::string name;
  std::function<void(Map&)> change;
  std::string error;  // the message, or accepted
};

// The base is passed as a function and not as a map, because validation may rewrite its argument
// and each case must start from an untouched one. A lambda without captures converts to this
// pointer type, as the newsletter cases use it.
void runCases(const std::vector<Case>& cases, Map (*base)()) {
  for (const Case& c : cases) {
    Map m = base();
    c.change(m);
    const support::Status status = paper::validateMetadata(m);
    if (c.error == accepted) {
      EXPECT_TRUE(status.ok()) << c.name << ": " << status.error();
    } else {
      // EXPECT and not ASSERT, so that one failing case does not hide the outcome of those after
      // it.
      EXPECT_FALSE(status.ok()) << c.name;
      EXPECT_EQ(status.error(), c.error) << c.name;
    }
  }
}

TEST(paper_metadata, ValidMetadataOfBothFormatsPasses) {
  Map t = templateMetadata();
  ASSERT_TRUE(paper::validateMetadata(t).ok());
  // The base subject has no white space around it, so trimming leaves it as it is and the whole
  // map must equal a newly built one.
  EXPECT_EQ(t, templateMetadata()) << "nothing but the subject is rewritten";
  Map l = legacyMetadata();
  ASSERT_TRUE(paper::validateMetadata(l).ok());
  EXPECT_EQ(l, legacyMetadata());
}

// The type is matched exactly, with case and trailing space counting. A title is blank when it
// holds only white space, and that includes U+00A0 and U+3000. A value of the wrong kind gets the
// same message as an absent one.
TEST(paper_metadata, TypeAndTitle) {
  runCases(
      {
          {"textbook", [](Map& m) { m["type"] = "textbook"; }, accepted},
          {"capitalised type", [](Map& m) { m["type"] = "Paper"; }, "invalid paper type"},
          {"type with trailing space", [](Map& m) { m["type"] = "paper "; }, "invalid paper type"},
          {"missing type", [](Map& m) { m.erase("type"); }, "invalid paper type"},
          {"numeric type", [](Map& m) { m["type"] = 1.0; }, "invalid paper type"},
          {"blank title", [](Map& m) { m["title"] = "   "; }, "missing title"},
          {"title of no-break spaces", [](Map& m) { m["title"] = "\u00a0\u3000"; }, "missing title"},
          {"missing title", [](Map& m) { m.erase("title"); }, "missing title"},
          {"title not a string", [](Map& m) { m["title"] = List{Value("x")}; }, "missing title"},
          {"type checked before title",
           [](Map& m) {
             // Both faults at once: the message names the type, so the title has not been reported
             // first.
             m["type"] = "memo";
             m.erase("title");
           },
           "invalid paper type"},
      },
      templateMetadata);
}

// Two messages are told apart: "invalid subject" for the kind, the length, slashes and the names
// "." and "..", and "invalid subject character" for single code points. Trimming comes first, so
// two dots with spaces around them are refused like bare ones. A zero-width space followed by a
// slash has both faults and gets the first message.
TEST(paper_metadata, SubjectRules) {
  runCases(
      {
          {"null subject", [](Map& m) { m["subject"] = nullptr; }, "invalid subject"},
          {"numeric subject", [](Map& m) { m["subject"] = 3.0; }, "invalid subject"},
          {"subject of spaces", [](Map& m) { m["subject"] = "   "; }, "invalid subject"},
          {"80 characters", [](Map& m) { m["subject"] = repeat("学", 80); }, accepted},
          {"81 characters", [](Map& m) { m["subject"] = repeat("学", 81); }, "invalid subject"},
          {"one dot", [](Map& m) { m["subject"] = "."; }, "invalid subject"},
          {"two dots", [](Map& m) { m["subject"] = ".."; }, "invalid subject"},
          {"two dots padded", [](Map& m) { m["subject"] = " .. "; }, "invalid subject"},
          {"three dots", [](Map& m) { m["subject"] = "..."; }, accepted},
          {"dot between letters", [](Map& m) { m["subject"] = "a.b"; }, accepted},
          {"slash", [](Map& m) { m["subject"] = "a/b"; }, "invalid subject"},
          {"backslash", [](Map& m) { m["subject"] = "a\\b"; }, "invalid subject"},
          {"zero-width space", [](Map& m) { m["subject"] = "a\u200bb"; }, "invalid subject character"},
          {"soft hyphen", [](Map& m) { m["subject"] = "a\u00adb"; }, "invalid subject character"},
          {"private use", [](Map& m) { m["subject"] = "a\ue000b"; }, "invalid subject character"},
          {"unassigned", [](Map& m) { m["subject"] = "a\U0003347Ab"; }, "invalid subject character"},
          {"control", [](Map& m) { m["subject"] = "a\x01" "b"; }, "invalid subject character"},
          {"invalid UTF-8", [](Map& m) { m["subject"] = "a\xFF" "b"; }, "invalid subject character"},
          {"interior ideographic space", [](Map& m) { m["subject"] = "分布\u3000系统"; }, accepted},
          {"interior no-break space", [](Map& m) { m["subject"] = "a\u00a0b"; }, accepted},
          {"new in Unicode 17", [](Map& m) { m["subject"] = "\U000323B0 \u20c1"; }, accepted},
          {"shape checked before characters",
           [](Map& m) { m["subject"] = "\u200b/"; },
           "invalid subject"},
          {"subject before keywords",
           [](Map& m) {
             // A null subject is refused, unlike an absent one, which gets a default in the next
             // test. With the keywords gone as well, the subject is still what is reported.
             m["subject"] = nullptr;
             m.erase("keywords");
           },
           "invalid subject"},
      },
      legacyMetadata);
}

TEST(paper_metadata, SubjectIsStoredTrimmedOrDefaulted) {
  Map m = legacyMetadata();
  // An absent subject is no error: validation adds the member with its default.
  m.erase("subject");
  ASSERT_TRUE(paper::validateMetadata(m).ok());
  ASSERT_TRUE(m["subject"].is<std::string>());
  EXPECT_EQ(*m["subject"].as<std::string>(), "未分类");
  // Three characters of three UTF-8 bytes each, so 9 bytes.
  EXPECT_EQ(m["subject"].as<std::string>()->size(), 9u);

  m = legacyMetadata();
  const std::string eighty = repeat("学", 80);
  // Two white space characters before and two after make 84 characters. The map is accepted only
  // because the limit of 80 applies to the trimmed subject.
  m["subject"] = " \u3000" + eighty + "\u00a0\n";
  ASSERT_TRUE(paper::validateMetadata(m).ok());
  EXPECT_EQ(*m["subject"].as<std::string>(), eighty);

  // The subject is rewritten before a later check fails.
  m = legacyMetadata();
  m["subject"] = "  Systems ";
  m.erase("review");
  EXPECT_EQ(paper::validateMetadata(m).error(), "missing review");
  // So a refused map may differ from the one passed in: here the spaces are gone although the
  // review check failed.
  EXPECT_EQ(*m["subject"].as<std::string>(), "Systems");
}

// One blank entry spoils the list even beside a good one. The singular "empty keyword" means such
// an entry, the plural "empty keywords" a list without entries.
TEST(paper_metadata, TemplateKeywords) {
  runCases(
      {
          {"empty list", [](Map& m) { m["keywords"] = StringList{}; }, "empty keywords"},
          {"blank entry", [](Map& m) { m["keywords"] = StringList{"a", " \u3000"}; }, "empty keyword"},
          {"empty entry", [](Map& m) { m["keywords"] = StringList{""}; }, "empty keyword"},
          {"missing", [](Map& m) { m.erase("keywords"); }, "invalid keywords"},
      },
      templateMetadata);
}

// Here a blank string and an entry of another kind share the message "invalid keyword", whereas a
// blank entry in a template list is an "empty keyword". A value that is no list at all, null
// included, gives "invalid keywords".
TEST(paper_metadata, LegacyKeywords) {
  runCases(
      {
          {"empty array", [](Map& m) { m["keywords"] = List{}; }, "empty keywords"},
          {"number", [](Map& m) { m["keywords"] = List{Value("a"), Value(1.0)}; }, "invalid keyword"},
          {"blank string", [](Map& m) { m["keywords"] = List{Value(" ")}; }, "invalid keyword"},
          {"null", [](Map& m) { m["keywords"] = List{Value(nullptr)}; }, "invalid keyword"},
          {"nested array", [](Map& m) { m["keywords"] = List{Value(List{Value("a")})}; }, "invalid keyword"},
          {"one string", [](Map& m) { m["keywords"] = "quorum"; }, "invalid keywords"},
          {"object", [](Map& m) { m["keywords"] = Map{}; }, "invalid keywords"},
          {"null keywords", [](Map& m) { m["keywords"] = nullptr; }, "invalid keywords"},
          {"keywords before review",
           [](Map& m) {
             // An empty array together with an absent review shows that the keywords are checked
             // first.
             m["keywords"] = List{};
             m.erase("review");
           },
           "empty keywords"},
      },
      legacyMetadata);
}

// The review is judged in three steps: it must be an object, then its three members must be
// nonblank strings, and then the result must be one of the allowed words. The result is not
// trimmed, so " passed" gets through the second step and fails the third.
TEST(paper_metadata, Review) {
  runCases(
      {
          {"pending", [](Map& m) { m["review"] = review("a", "pending", "b"); }, accepted},
          {"missing", [](Map& m) { m.erase("review"); }, "missing review"},
          {"a string", [](Map& m) { m["review"] = "passed"; }, "missing review"},
          {"a list", [](Map& m) { m["review"] = List{}; }, "missing review"},
          {"note missing",
           [](Map& m) {
             Map r = review("a", "passed", "b");
             r.erase("note");
             m["review"] = r;
           },
           "invalid review field"},
          {"blank reviewer", [](Map& m) { m["review"] = review(" ", "passed", "b"); }, "invalid review field"},
          {"numeric note", [](Map& m) { m["review"] = review("a", "passed", 1.0); }, "invalid review field"},
          {"Passed", [](Map& m) { m["review"] = review("a", "Passed", "b"); }, "invalid review result"},
          {"leading space", [](Map& m) { m["review"] = review("a", " passed", "b"); }, "invalid review result"},
          {"failed", [](Map& m) { m["review"] = review("a", "failed", "b"); }, "invalid review result"},
          {"fields before result",
           [](Map& m) { m["review"] = review("a", "nope", " "); },
           "invalid review field"},
          {"further members kept",
           [](Map& m) {
             // A member the rules do not name is no reason to refuse the review.
             Map r = review("a", "passed", "b");
             r["extra"] = 1.0;
             m["review"] = r;
           },
           accepted},
      },
      legacyMetadata);
}

// A daily period starts and ends on the same day, and a weekly one ends six days after its start.
// From 2000-02-24 to 2000-03-01 is six days only because February has 29 days that year; in 1900,
// with 28, the start has to be the 23rd.
TEST(paper_metadata, NewsletterPeriod) {
  struct PeriodCase {
    std::string cadence, start, end, error;
  };
  const std::string bad = "invalid newsletter period";
  const std::vector<PeriodCase> cases = {
      {"daily", "2024-02-29", "2024-02-29", accepted},
      {"weekly", "2024-12-30", "2025-01-05", accepted},
      {"weekly", "2025-01-01", "2025-01-07", accepted},
      {"weekly", "2000-02-24", "2000-03-01", accepted},   // 2000 is a leap year
      {"weekly", "1900-02-23", "1900-03-01", accepted},   // 1900 is not
      {"weekly", "0000-02-24", "0000-03-01", accepted},   // proleptic year 0 is leap
      {"daily", "9999-12-31", "9999-12-31", accepted},
      {"weekly", "2025-01-01", "2025-01-08", bad},  // seven days
      {"weekly", "2025-01-07", "2025-01-01", bad},  // backwards
      {"daily", "2025-01-01", "2025-01-02", bad},
      {"daily", "2023-02-29", "2023-02-29", bad},   // no such day
      {"daily", "1900-02-29", "1900-02-29", bad},
      {"daily", "2025-04-31", "2025-04-31", bad},
      {"daily", "2025-00-10", "2025-00-10", bad},
      {"daily", "2025-13-01", "2025-13-01", bad},
      {"daily", "2025-01-00", "2025-01-00", bad},
      {"daily", "2025-1-01", "2025-1-01", bad},
      {"daily", "2025-01-01 ", "2025-01-01", bad},
      {"daily", " 2025-01-01", "2025-01-01", bad},
      {"daily", "2025/01/01", "2025/01/01", bad},
      {"daily", "+025-01-01", "+025-01-01", bad},
      {"daily", "20250-01-01", "20250-01-01", bad},
      {"daily", "2025-01-01T00:00", "2025-01-01", bad},
      {"daily", "", "", bad},
      {"Daily", "2025-01-01", "2025-01-01", bad},
      {"monthly", "2025-01-01", "2025-01-31", bad},
      {"", "2025-01-01", "2025-01-01", bad},
  };
  for (const PeriodCase& c : cases) {
    Map m = newsletter(c.cadence, c.start, c.end);
    const support::Status status = paper::validateMetadata(m);
    // These cases have no name of their own, so the three inputs identify a failing one.
    const std::string label = c.cadence + " " + c.start + " " + c.end;
    if (c.error == accepted) {
      EXPECT_TRUE(status.ok()) << label << ": " << status.error();
    } else {
      EXPECT_EQ(status.error(), c.error) << label;
    }
  }

  // The table above holds strings only. Absent members and values of other kinds go through
  // runCases, where a period that is missing or no object gets a message of its own.
  runCases(
      {
          {"no period", [](Map& m) { m.erase("period"); }, "newsletter needs period"},
          {"period a string", [](Map& m) { m["period"] = "weekly"; }, "newsletter needs period"},
          {"numeric start",
           [](Map& m) { m["period"] = period("daily", 20250101.0, "2025-01-01"); },
           "invalid newsletter period"},
          {"missing cadence",
           [](Map& m) {
             Map p = period("daily", "2025-01-01", "2025-01-01");
             p.erase("cadence");
             m["period"] = p;
           },
           "invalid newsletter period"},
          {"review before period",
           [](Map& m) {
             // The period is gone and the review result is bad; the review is reported, so the
             // period is looked at after it.
             m.erase("period");
             m["review"] = review("a", "nope", "b");
           },
           "invalid review result"},
      },
      [] { return newsletter("daily", "2025-01-01", "2025-01-01"); });
}

TEST(paper_metadata, PeriodIsIgnoredForOtherTypes) {
  for (const char* type : {"paper", "textbook"}) {
    Map m = legacyMetadata();
    m["type"] = type;
    m["period"] = "not a period";
    EXPECT_TRUE(paper::validateMetadata(m).ok()) << type;
    // An object of the right shape whose three values a newsletter would be refused for; for these
    // types it passes, as the plain string above does.
    m["period"] = period("yearly", "x", "y");
    EXPECT_TRUE(paper::validateMetadata(m).ok()) << type;
  }
}

}  // namespace
