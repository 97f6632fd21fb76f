/*
 * Checks how the program's own command table turns argument lists into records or refusals. Most
 * tests are tables of rows: check hands each row to describe, which parses it and flattens the
 * result to one string, so a single comparison covers the whole record or the refusal's message.
 * The tests follow the stages of parsing, first splitting words into options and values, then the
 * help and version shortcuts, then the checks that depend on the command. Each row parses afresh,
 * so rows can be added or reordered freely.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/command.h"

using frame::arguments;

namespace {

// Binds the grammar to the real program's, so a change in its command or option table shows up
// here as a failing row.
support::Result<arguments> parse(const std::vector<std::string>& args) {
  return frame::parse(args, command::program.grammar);
}

// The record in one line, or the refusal's message.
std::string describe(const std::vector<std::string>& args) {
  auto r = parse(args);
  // A refusal is returned bare while an accepted record starts with "command=", which is how an
  // expected string tells the two outcomes apart.
  if (!r.ok()) return r.error();
  const arguments& a = *r;
  std::string out = "command=" + a.command;
  // The config path is printed straight after the command, apart from the other options, and the
  // loop below skips it so that it does not appear twice.
  if (!a.get("--config").empty()) out += " config=" + a.get("--config");
  // Expected strings must name options in the order of this container, not of the command line:
  // --type, --cadence, --subject comes out as --cadence, --subject, --type.
  for (const auto& [name, values] : a.options) {
    if (name == "--config") continue;
    out += " " + name + "=";
    // Repeated values are joined with commas in the order given, so two --asset options read as
    // "--asset=a.png,b.png".
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + values[i];
  }
  // The brackets keep separate arguments apart and would make an empty one visible as "[]".
  for (const auto& p : a.positionals) out += " [" + p + "]";
  if (a.help) out += " help";
  if (a.version) out += " version";
  return out;
}

// The arguments start with the first word after the program's name. The expected string is either
// a flattened record or a refusal's message.
struct Case {
  std::vector<std::string> args;
  std::string expected;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::string line;
    // Each argument is wrapped in angle brackets for the failure message, so that empty ones can
    // be seen: {"list", "--type", ""} is reported as <list><--type><>.
    for (const auto& a : c.args) line += "<" + a + ">";
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(describe(c.args), c.expected) << line;
  }
}

}  // namespace

// Both spellings, "--type paper" and "--type=paper", are mixed here because they have to yield the
// same record.
TEST(command_parse, AcceptsEveryCommand) {
  check({
      {{"list"}, "command=list"},
      {{"list", "--type", "paper", "--cadence=daily", "--subject", "Physics of x"},
       "command=list --cadence=daily --subject=Physics of x --type=paper"},
      {{"search", "q", "--type", "newsletter"}, "command=search --type=newsletter [q]"},
      {{"read", "p", "--level", "full"}, "command=read --level=full [p]"},
      {{"read", "p", "--section", "title"}, "command=read --section=title [p]"},
      {{"read", "/vesk/p"}, "command=read [/vesk/p]"},
      {{"extract", "p", "--section", "audit", "--format", "html"}, "command=extract --format=html --section=audit [p]"},
      {{"refs", "p"}, "command=refs [p]"},
      {{"backlinks", "p", "--strength", "weak"}, "command=backlinks --strength=weak [p]"},
      {{"check", "--file", "a.html"}, "command=check --file=a.html"},
      {{"publish", "--file", "a.html", "--publication", "s1"}, "command=publish --file=a.html --publication=s1"},
      {{"prepare"}, "command=prepare"},
      {{"upload", "--publication", "s1", "--asset", "a.png", "--asset", "b.png"},
       "command=upload --asset=a.png,b.png --publication=s1"},
      {{"status", "s1"}, "command=status [s1]"},
  });
}

// A separate value may start with one dash, as "-5" does, but a word starting with two dashes
// counts as a missing value; after "=" even "--x" is taken. Only the first "=" splits, so
// "--subject=a=b" keeps "a=b". After "--" everything is an argument, including a second "--". An
// empty word before the command is passed over, whereas after it the word counts as an argument.
TEST(command_parse, TokenisesOptionsAndValues) {
  check({
      {{}, "a command is required"},
      {{"--config", "x"}, "unknown or missing command (use --help)"},
      {{"list", "--type=paper"}, "command=list --type=paper"},
      {{"list", "--type", "paper"}, "command=list --type=paper"},
      {{"list", "--type="}, "option values cannot be empty"},
      {{"list", "--type", ""}, "option values cannot be empty"},
      {{"list", "--type"}, "missing option value"},
      {{"list", "--type", "--cadence", "daily"}, "missing option value"},
      {{"list", "--type", "--"}, "missing option value"},
      {{"list", "--subject", "-note"}, "command=list --subject=-note"},
      {{"list", "--subject", "-5"}, "command=list --subject=-5"},
      {{"list", "--subject=--x"}, "command=list --subject=--x"},
      {{"list", "--subject=a=b"}, "command=list --subject=a=b"},
      {{"list", "--type", "paper", "--type", "paper"}, "option may appear only once"},
      {{"--config", "a", "--config", "b", "list"}, "--config may appear only once"},
      {{"--config=a", "list"}, "command=list config=a"},
      {{"list", "--config", "a"}, "command=list config=a"},
      {{"list", "--config", "-"}, "command=list config=-"},
      {{"--", "list"}, "command=list"},
      {{"list", "--", "--type"}, "incorrect number of arguments (use --help)"},
      {{"list", "--", "--"}, "incorrect number of arguments (use --help)"},
      {{"search", "--", "-x"}, "command=search [-x]"},
      {{"search", "--", "--help"}, "command=search [--help]"},
      {{"", "list"}, "command=list"},
      {{"search", ""}, "search query cannot be empty"},
      {{"search", "", "x"}, "incorrect number of arguments (use --help)"},
      {{"list", "-x"}, "unknown option"},
      {{"list", "-"}, "unknown option"},
      {{"list", "-h=1"}, "unknown option"},
      {{"list", "-type", "paper"}, "unknown option"},
      {{"list", "--draft"}, "unknown option (use --help)"},
      {{"list", "--"}, "command=list"},
      {{"list", "--help=1"}, "unknown option (use --help)"},
      {{"list", "--version=x"}, "unknown option (use --help)"},
      {{"list", "--=x"}, "unknown option (use --help)"},
      {{"list", "--TYPE", "paper"}, "unknown option (use --help)"},
      // The first offending argument wins, and within one argument the name
      // before the value, the value before its emptiness, then repetition.
      {{"list", "--bogus", "-x"}, "unknown option (use --help)"},
      {{"list", "-x", "--bogus"}, "unknown option"},
      {{"list", "--type=", "--bogus"}, "option values cannot be empty"},
      {{"bogus", "--type", "paper", "--type="}, "option values cannot be empty"},
      {{"list", "--type", "x", "--type", ""}, "option values cannot be empty"},
      {{"list", "--type", "x", "--type", "y"}, "option may appear only once"},
  });
}

// Asking for help or the version lifts the checks on the command, its arguments and its option
// values, so "bogus" passes, but errors in the words themselves are still refused, as "--help
// --bogus" shows. In the rows with no command word, nothing follows "command=".
TEST(command_parse, HelpAndVersionSkipTheCommandChecks) {
  check({
      {{"--help"}, "command= help"},
      {{"-h"}, "command= help"},
      {{"--help", "bogus"}, "command=bogus help"},
      {{"bogus", "-h"}, "command=bogus help"},
      {{"--version"}, "command= version"},
      {{"--version", "--help"}, "command= help version"},
      {{"--help", "--help"}, "command= help"},
      {{"list", "--type", "bogus", "--help"}, "command=list --type=bogus help"},
      {{"extract", "p", "--version"}, "command=extract [p] version"},
      {{"--help", "--bogus"}, "unknown option (use --help)"},
      {{"-h", "--type"}, "missing option value"},
      {{"--version", "--type", "paper", "--type", "x"}, "option may appear only once"},
      {{"--", "--help"}, "unknown or missing command (use --help)"},  // a command word after "--"
  });
}

// Many rows break two rules at once to fix which is reported: known command, supported options,
// number of arguments, allowed values, then options that exclude or require each other. For
// example, "read --level Full" lacks its argument and has a bad value, and the argument count is
// reported; adding "p" brings out the bad value.
TEST(command_parse, ChecksCommandsInOrder) {
  check({
      {{"bogus"}, "unknown or missing command (use --help)"},
      {{"List"}, "unknown or missing command (use --help)"},
      {{"--type", "paper"}, "unknown or missing command (use --help)"},
      {{"bogus", "--level", "Full"}, "unknown or missing command (use --help)"},
      {{"refs", "p", "--strength", "weak"}, "option is not supported by this command"},
      {{"refs", "--strength", "weak"}, "option is not supported by this command"},
      {{"list", "--level", "Full"}, "option is not supported by this command"},
      {{"prepare", "--publication", "s"}, "option is not supported by this command"},
      {{"status"}, "incorrect number of arguments (use --help)"},
      {{"status", "a", "b"}, "incorrect number of arguments (use --help)"},
      {{"list", "x"}, "incorrect number of arguments (use --help)"},
      {{"prepare", "x"}, "incorrect number of arguments (use --help)"},
      {{"extract"}, "incorrect number of arguments (use --help)"},
      {{"check", "x"}, "incorrect number of arguments (use --help)"},
      {{"read", "--level", "Full"}, "incorrect number of arguments (use --help)"},
      {{"read", "p", "--level", "Full"}, "invalid choice for --level"},
      {{"read", "p", "--level", "full "}, "invalid choice for --level"},
      {{"read", "p", "--level", "full", "--section", "bogus"}, "invalid choice for --section"},
      {{"read", "p", "--level", "full", "--section", "title"}, "--section and --level are mutually exclusive"},
      {{"list", "--type", "book"}, "invalid choice for --type"},
      {{"list", "--cadence", "monthly"}, "invalid choice for --cadence"},
      {{"extract", "p", "--section", "title", "--format", "md"}, "invalid choice for --format"},
      {{"backlinks", "p", "--strength", "none"}, "invalid choice for --strength"},
      {{"extract", "p"}, "extract requires --section"},
      {{"extract", "p", "--format", "text"}, "extract requires --section"},
      {{"check"}, "check and publish require --file with a final HTML file"},
      {{"publish", "--publication", "s"}, "check and publish require --file with a final HTML file"},
      {{"upload", "--asset", "a"}, "upload requires --publication and --asset"},
      {{"upload", "--publication", "s"}, "upload requires --publication and --asset"},
      {{"upload"}, "upload requires --publication and --asset"},
  });
}

TEST(command_parse, GetReturnsTheFirstValue) {
  // The two assets are separated by another option, so the first value has to be found among
  // values collected from different places.
  auto r = parse({"upload", "--asset", "a", "--publication", "s", "--asset", "b"});
  // The lines below dereference the result, so a refusal has to end the test here.
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->get("--asset"), "a");
  EXPECT_EQ(r->get("--publication"), "s");
  EXPECT_EQ(r->get("--type"), "");
  // Looking up an absent option gives an empty string, and the lookup just made must not have
  // created an entry for it.
  EXPECT_EQ(r->options.count("--type"), 0u);
  EXPECT_EQ(r->get("--config"), "");
}

// This grammar does not take "-" as an argument, even where the command expects one.
TEST(command_parse, ALoneDashIsAnOption) { EXPECT_EQ(describe({"refs", "-"}), "unknown option"); }
