// vesk-local new: a skeleton paper in the template format, with every
// required field filled and each section holding a placeholder that says
// what belongs there.
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "local/author.h"
#include "local/local.h"
#include "paper/check.h"
#include "paper/paper.h"
#include "support/files.h"

namespace local {
namespace {

// What the skeleton writes where the author's words go: the title by type,
// then one placeholder per text field.
struct TitlePlaceholder {
  // Compared with the type given to skeleton, so it must be spelled exactly as in
  // paper::paperTypes.
  std::string_view type;
  std::string_view title;
};
constexpr TitlePlaceholder titlePlaceholders[] = {
    {"paper", "Title of the paper"},
    {"textbook", "Title of the textbook"},
    {"newsletter", "Title of the newsletter"},
};
// Adding a paper type without a title row stops the build. Only the counts are compared, so a
// misspelled type would still compile and leave the title empty.
static_assert(std::size(titlePlaceholders) == paper::paperTypes.size());

// The section placeholders, in the order of paper::sectionNames after the
// title and keywords.
constexpr std::string_view abstractText = "What the work found, in a few sentences.";
constexpr std::string_view conclusionText = "What the reader should take away.";
constexpr std::string_view argumentText =
    "The body of the work: method, results, figures, tables and citations.";
constexpr std::string_view auditText = "How the work was checked.";

// Works byte by byte, which leaves UTF-8 intact because the bytes of a multi-byte character are
// all above the ASCII range. A&B <C> becomes A&amp;B &lt;C&gt;.
void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
}

// The UTC day days after now, as YYYY-MM-DD.
std::string utcDay(std::time_t now, int days) {
  // UTC days here are 86400 seconds each, so no daylight saving change can shift the date; 7 days
  // add 604800. The cast comes before the multiplication so that it is done in time_t, not int.
  const std::time_t when = now + static_cast<std::time_t>(days) * 86400;
  std::tm parts{};
  if (gmtime_r(&when, &parts) == nullptr) return "1970-01-01";
  char text[16];
  // YYYY-MM-DD has exactly 10 characters. A five-digit year gives 11, and a failed call gives 0;
  // both fall back to a fixed date, so the result keeps its form.
  if (std::strftime(text, sizeof text, "%Y-%m-%d", &parts) != 10) return "1970-01-01";
  return std::string(text, 10);
}

// The names and spans are parallel arrays joined by index. An unknown cadence gives 0, which makes
// the period end on the day it starts.
int cadenceSpan(std::string_view cadence) {
  for (std::size_t i = 0; i < paper::cadenceNames.size(); ++i) {
    if (paper::cadenceNames[i] == cadence) return paper::cadenceSpans[i];
  }
  return 0;
}

}  // namespace

// The comparison of the two flags catches both mistakes: a newsletter without a cadence, and a
// cadence with any other type.
bool newIncomplete(const frame::arguments& args) {
  const bool newsletter = args.get("--type") == "newsletter";
  return !args.has("--output") || newsletter != args.has("--cadence");
}

// The time is a parameter and no clock is read here, so the same arguments give the same bytes.
std::string skeleton(std::string_view type, std::string_view cadence, std::string_view title,
                     std::time_t now) {
  std::string escapedTitle;
  // Only an empty title is replaced; a type without a row in the table leaves it empty.
  if (title.empty()) {
    for (const TitlePlaceholder& placeholder : titlePlaceholders) {
      if (placeholder.type == type) title = placeholder.title;
    }
  }
  appendEscaped(escapedTitle, title);

  std::string html =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"vesk-format\" content=\"3\">\n"
      "<meta name=\"vesk-template\" content=\"1.0\">\n";
  html += "<meta name=\"vesk-type\" content=\"" + std::string(type) + "\">\n";
  html += "<meta name=\"vesk-subject\" content=\"Subject of the work\">\n";
  // The cadence and both period dates appear together or not at all. Both dates are counted from
  // the same now, so a run across midnight cannot put them a day out of step.
  if (!cadence.empty()) {
    html += "<meta name=\"vesk-cadence\" content=\"" + std::string(cadence) + "\">\n";
    html += "<meta name=\"vesk-period-start\" content=\"" + utcDay(now, 0) + "\">\n";
    html += "<meta name=\"vesk-period-end\" content=\"" + utcDay(now, cadenceSpan(cadence)) + "\">\n";
  }
  html += "<title>" + escapedTitle + "</title>\n";
  // The pieces are appended in document order, and a tag opened in one literal is often closed in
  // a later one. Moving or removing a piece must keep article and section balanced.
  html +=
      "</head>\n"
      "<body>\n"
      "<article>\n"
      "<section id=\"title\" data-section=\"title\">\n";
  html += "<h1>" + escapedTitle + "</h1>\n";
  html +=
      "<ul data-field=\"authors\">\n"
      "<li>Name of the first author</li>\n"
      "</ul>\n"
      "</section>\n"
      "<section id=\"keywords\" data-section=\"keywords\">\n"
      "<h2>Keywords</h2>\n"
      "<ul>\n"
      "<li>first keyword</li>\n"
      "</ul>\n"
      "</section>\n"
      "<section id=\"abstract\" data-section=\"abstract\">\n"
      "<h2>Abstract</h2>\n";
  // The placeholder constants skip appendEscaped, so their text must not contain characters that
  // HTML treats as markup.
  html += "<p>" + std::string(abstractText) + "</p>\n";
  html +=
      "</section>\n"
      "<section id=\"conclusion\" data-section=\"conclusion\">\n"
      "<h2>Conclusion</h2>\n";
  html += "<p>" + std::string(conclusionText) + "</p>\n";
  html +=
      "</section>\n"
      "<section id=\"argument\" data-section=\"argument\">\n"
      "<h2>Argument</h2>\n";
  html += "<p>" + std::string(argumentText) + "</p>\n";
  html +=
      "</section>\n"
      "<section id=\"audit\" data-section=\"audit\">\n"
      "<h2>Audit</h2>\n";
  html += "<p>" + std::string(auditText) + "</p>\n";
  html +=
      "<dl data-field=\"review\">\n"
      "<dt>Reviewer</dt>\n"
      "<dd data-field=\"reviewer\">Name of the reviewer</dd>\n"
      "<dt>Result</dt>\n"
      "<dd data-field=\"result\">pending</dd>\n"
      "<dt>Note</dt>\n"
      "<dd data-field=\"note\">What the review found or checked.</dd>\n"
      "</dl>\n"
      "</section>\n"
      "</article>\n"
      "</body>\n"
      "</html>\n";
  return html;
}

support::Result<frame::Answer> newPaper(const frame::arguments& args) {
  const std::string type = args.has("--type") ? args.get("--type") : std::string(paper::paperTypes[0]);
  const std::string html =
      skeleton(type, args.get("--cadence"), args.get("--title"), std::time(nullptr));
  // The skeleton is valid by construction; only the title can spoil it.
  if (const paper::Verdict verdict = paper::Check(html, {.maxErrors = 1}); !verdict.valid()) {
    // One error is enough for the check above, since only the first message is passed on.
    // Returning here comes before any file is created, so a rejected title leaves no output
    // behind.
    return support::fail("--title makes the paper invalid: " + verdict.errors.front().message);
  }
  const std::string output = args.get("--output");
  // With "-" the answer is the paper itself rather than a report, and no file is created.
  if (output == "-") return frame::Answer(frame::Text{html, 0});
  if (support::Status created = support::CreateNewFile(output, html); !created) {
    return std::move(created).takeError();
  }
  // The check runs a second time, without the limit of one error, to build the report. It reads
  // the html in memory, not the file just written.
  return frame::answerOf(support::Value(check(html, output)));
}

}  // namespace local
