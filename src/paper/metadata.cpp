// The metadata rules shared by both paper formats.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paper/rules.h"
#include "paper/vocabulary.h"
#include "support/json.h"
#include "support/text.h"
#include "support/unicode.h"

namespace paper {
namespace {

namespace unicode = support::unicode;
using support::Map;
using support::Value;

// Used only when the "subject" key is absent. A subject that is present but empty is refused, not
// replaced by this.
constexpr std::string_view defaultSubject = "未分类";
// Compared with unicode::length of the trimmed subject, not with its size in bytes.
constexpr size_t maxSubjectLength = 80;

// A newsletter rhythm and the exact difference it requires between the two day numbers of its
// period. The end day is not counted in: a span of n covers n + 1 calendar days when both ends are
// included.
struct Cadence {
  std::string_view name;
  std::int64_t span;  // days from start to end
};
// Names and spans are paired by index, so cadenceNames and cadenceSpans must keep the same order.
constexpr std::array<Cadence, 2> cadences = {
    {{cadenceNames[0], cadenceSpans[0]}, {cadenceNames[1], cadenceSpans[1]}}};

// The result points into the map, so it is usable only while that entry exists.
const Value* find(const Map& map, std::string_view key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// The entry as a string; anything else, a missing entry included, reads as "".
std::string_view stringOf(const Map& map, std::string_view key) {
  const Value* value = find(map, key);
  if (value == nullptr) return {};
  const std::string* s = value->as<std::string>();
  return s ? std::string_view(*s) : std::string_view();
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // January and February count as the last months of the previous year, which puts the leap day at
  // the very end of a year.
  year -= month <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down. 0000-01-01
  // arrives here as year -1 and gets era -1 and yearOfEra 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Months are numbered from March = 0, and (153 * m + 2) / 5 is the number of days before month
  // m: April gives 155 / 5 = 31, May 308 / 5 = 61.
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 itself, era 4 gives 584388 and dayOfEra is 135080, which sum to 719468 and so
  // return 0.
  return era * 146097 + dayOfEra - 719468;
}

bool isLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table unchecked.
unsigned daysInMonth(std::int64_t year, unsigned month) {
  static constexpr std::array<unsigned, 12> days = {31, 28, 31, 30, 31, 30,
                                                    31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// A date written exactly as YYYY-MM-DD that exists in the calendar, as a day
// number; nothing otherwise.
std::optional<std::int64_t> calendarDay(std::string_view text) {
  // The fixed length is settled first because the indexing here and in number has no bounds checks
  // of its own.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto number = [&](size_t from, size_t count) -> std::optional<unsigned> {
    unsigned n = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      n = n * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return n;
  };
  const auto year = number(0, 4);
  const auto month = number(5, 2);
  const auto day = number(8, 2);
  if (!year || !month || !day) return std::nullopt;
  // Must come before the day check, which passes the month to daysInMonth.
  if (*month < 1 || *month > 12) return std::nullopt;
  // 2024-02-29 passes, 2023-02-29 does not.
  if (*day < 1 || *day > daysInMonth(*year, *month)) return std::nullopt;
  return daysFromCivil(*year, *month, *day);
}

// A refused metadata entry: which value ("type", "title", "subject",
// "keywords", "review", "review.result", "period", "period.start",
// "period.end" or "period.cadence") and the message.
struct Refusal {
  // Both views refer to string literals, so a Refusal may outlive the metadata it was made from.
  std::string_view entry;
  std::string_view message;
};

bool validSubjectShape(std::string_view subject) {
  const size_t length = unicode::length(subject);
  if (length < 1 || length > maxSubjectLength) return false;
  if (subject == "." || subject == "..") return false;
  return subject.find_first_of("/\\") == std::string_view::npos;
}

// Well-formedness is established before the loop decodes anything; after that, a single category C
// character is enough to refuse.
bool subjectCharactersAllowed(std::string_view subject) {
  if (!unicode::validUTF8(subject)) return false;
  size_t pos = 0;
  while (pos < subject.size()) {
    if (unicode::isCategoryC(unicode::next(subject, pos))) return false;
  }
  return true;
}

// The one check that writes to the metadata: on success the trimmed subject, or the default, is
// stored. On a refusal the map is left as it was.
std::optional<Refusal> checkSubject(Map& metadata) {
  std::string subject;
  if (const Value* value = find(metadata, "subject")) {
    const std::string* s = value->as<std::string>();
    if (s == nullptr) return Refusal{"subject", "invalid subject"};
    subject = *s;
  } else {
    subject = defaultSubject;
  }
  const std::string_view trimmed = unicode::trim(subject);
  if (!validSubjectShape(trimmed)) return Refusal{"subject", "invalid subject"};
  if (!subjectCharactersAllowed(trimmed)) return Refusal{"subject", "invalid subject character"};
  metadata["subject"] = Value(std::string(trimmed));
  return std::nullopt;
}

// A list may be held as a StringList or as a general List. Only the latter can contain
// non-strings, so only there is each item's type tested. A missing entry or another type falls
// through to the last refusal.
std::optional<Refusal> checkKeywords(const Map& metadata) {
  const Value* value = find(metadata, "keywords");
  if (value != nullptr) {
    if (const support::StringList* keywords = value->as<support::StringList>()) {
      if (keywords->empty()) return Refusal{"keywords", "empty keywords"};
      for (const std::string& keyword : *keywords) {
        if (unicode::isBlank(keyword)) return Refusal{"keywords", "empty keyword"};
      }
      return std::nullopt;
    }
    if (const support::List* keywords = value->as<support::List>()) {
      if (keywords->empty()) return Refusal{"keywords", "empty keywords"};
      for (const Value& keyword : *keywords) {
        const std::string* s = keyword.as<std::string>();
        if (s == nullptr || unicode::isBlank(*s)) return Refusal{"keywords", "invalid keyword"};
      }
      return std::nullopt;
    }
  }
  return Refusal{"keywords", "invalid keywords"};
}

// A bad field is reported under "review" as a whole; only a result outside the table is reported
// as "review.result".
std::optional<Refusal> checkReview(const Map& metadata) {
  const Value* value = find(metadata, "review");
  const Map* review = value ? value->as<Map>() : nullptr;
  if (review == nullptr) return Refusal{"review", "missing review"};
  for (std::string_view field : reviewFields) {
    const Value* member = find(*review, field);
    const std::string* s = member ? member->as<std::string>() : nullptr;
    if (s == nullptr || unicode::isBlank(*s)) return Refusal{"review", "invalid review field"};
  }
  if (!support::inTable(reviewResults, stringOf(*review, "result"))) {
    return Refusal{"review.result", "invalid review result"};
  }
  return std::nullopt;
}

// Missing or non-string members read as "", which calendarDay refuses. The dates are judged before
// the cadence, so the subtraction below has both values. An unknown cadence and a wrong span share
// the "period.cadence" refusal.
std::optional<Refusal> checkPeriod(const Map& metadata) {
  const Value* value = find(metadata, "period");
  const Map* period = value ? value->as<Map>() : nullptr;
  if (period == nullptr) return Refusal{"period", "newsletter needs period"};
  const std::string_view cadence = stringOf(*period, "cadence");
  const auto start = calendarDay(stringOf(*period, "start"));
  const auto end = calendarDay(stringOf(*period, "end"));
  if (!start) return Refusal{"period.start", "invalid newsletter period"};
  if (!end) return Refusal{"period.end", "invalid newsletter period"};
  const Cadence* c = support::findByName(cadences, cadence);
  if (c != nullptr && *end - *start == c->span) return std::nullopt;
  return Refusal{"period.cadence", "invalid newsletter period"};
}

// The refusals of the metadata rules in their order, at most one per entry;
// only the first unless all.
std::vector<Refusal> refusals(Map& metadata, bool all) {
  std::vector<Refusal> found;
  // Tells the caller whether to stop: true once something was found, unless all refusals are
  // wanted.
  auto add = [&](std::optional<Refusal> r) {
    if (r) found.push_back(*r);
    return !found.empty() && !all;
  };
  // Entries of a std::map stay in place when checkSubject rewrites "subject".
  const std::string_view type = stringOf(metadata, "type");
  if (!support::inTable(paperTypes, type) && add(Refusal{"type", "invalid paper type"})) return found;
  if (unicode::isBlank(stringOf(metadata, "title")) && add(Refusal{"title", "missing title"})) return found;
  if (add(checkSubject(metadata))) return found;
  if (add(checkKeywords(metadata))) return found;
  if (add(checkReview(metadata))) return found;
  // The last rule, so the result of add is not needed.
  if (type == "newsletter") add(checkPeriod(metadata));
  return found;
}

// Where entry was written, else the entry that holds it ("review" for
// "review.result"), else fallback.
support::Place entryPlace(const MetadataPlaces::Entries& entries, std::string_view entry,
                          const support::Place& fallback) {
  // Drops the last dotted part after each miss: "review.result", then "review", then the empty
  // path, which ends the loop.
  for (std::string_view path = entry; !path.empty();) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == path; });
    if (found != entries.end()) return found->second;
    const size_t dot = path.rfind('.');
    path = dot == std::string_view::npos ? std::string_view() : path.substr(0, dot);
  }
  return fallback;
}

// The members of a legacy page's metadata text, read again, with their
// places, found in one pass over the script in the order of their offsets.
MetadataPlaces::Entries legacyEntries(const Node* script, std::string_view input) {
  MetadataPlaces::Entries entries;
  const Node* text = textOf(script);
  if (text == script) return entries;
  support::json::MemberOffsets offsets;
  (void)support::json::readObject(literal(script), support::json::Numbers::Float, &offsets);
  // Sorts indexes instead of the offsets themselves, so places are asked for in ascending order
  // while each entry keeps the position the reader gave it. entryPlace takes the first match, so
  // that position matters.
  std::vector<std::size_t> order(offsets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&offsets](std::size_t a, std::size_t b) { return offsets[a].second < offsets[b].second; });
  entries.resize(offsets.size());
  ScriptPlaces places(input, text);
  for (std::size_t i : order) entries[i] = {std::move(offsets[i].first), places.place(offsets[i].second)};
  return entries;
}

}  // namespace

Status validateMetadata(Map& metadata, const MetadataPlaces& places) {
  Sink sink(Sink::Mode::Stop);
  return validateMetadata(metadata, places, sink);
}

// An OK status means only that the sink let the check go on: a sink that accepts reports gets
// every refusal and the result is still OK.
Status validateMetadata(Map& metadata, const MetadataPlaces& places, Sink& sink) {
  std::vector<Refusal> found = refusals(metadata, sink.collecting());
  if (found.empty()) return Status();
  // Only a refused legacy page pays for finding its members; a refusal
  // without one stands at the script's text.
  MetadataPlaces::Entries legacy;
  support::Place fallback;
  if (places.legacyScript) {
    legacy = legacyEntries(places.legacyScript, places.input);
    fallback = placeOf(textOf(places.legacyScript));
  }
  // Refers to the local list or to the caller's, without a copy; legacy must therefore live until
  // the loop ends.
  const MetadataPlaces::Entries& entries = places.legacyScript ? legacy : places.entries;
  for (const Refusal& refusal : found) {
    support::Error error = support::failAt(entryPlace(entries, refusal.entry, fallback), std::string(refusal.message));
    if (Status s = sink.report(std::move(error)); !s) return s;
  }
  return Status();
}

}  // namespace paper
