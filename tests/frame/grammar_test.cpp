// The frame's command line and run on a grammar of the tests' own: the
// programs' own tables are tested with each program.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/string_stream.h"
#include "frame/frame.h"

namespace {

using frame::arguments;
using support::Map;
using support::Value;

// A rule's predicate returns true for a command line to be refused. Without --count, get gives an
// empty string and the rule lets the line pass.
bool odd(const arguments& a) { return a.get("--count") == "odd"; }
constexpr frame::Rule notOdd{odd, "count cannot be odd"};

constexpr std::string_view counts[] = {"odd", "even"};
// The two style lists differ only in "fancy", so that value shows which command's list was used.
constexpr std::string_view noneStyles[] = {"plain"};
constexpr std::string_view manyStyles[] = {"plain", "fancy"};
// In the rows without field names the order is name, choices, use, short name, and empty braces
// for the choices allow any value. --style appears twice, each entry tied to one command, because
// its choices depend on the command.
constexpr frame::Option options[] = {
    {.name = "--style", .choices = noneStyles, .command = "none"},
    {.name = "--style", .choices = manyStyles, .command = "many"},
    {"--home", {}, frame::Use::Global},
    {"--count", counts},
    {"--name", {}, frame::Use::Many},
    {"--quiet", {}, frame::Use::Flag},
    {"--output", {}, frame::Use::Once, "-o"},
};
// Each row gives the name, the options taken, the number of arguments, an extra rule and how that
// number is to be read. "many" needs one argument or more. --home is in no row, since a global
// option is accepted without being listed.
constexpr frame::Command commands[] = {
    {"one", {"--count"}, 1, &notOdd},
    {"none", {"--name", "--style"}, 0},
    {"many", {"--quiet", "--output", "--style"}, 1, nullptr, frame::Arity::AtLeast},
    {"text"},
    {"done"},
};

// Wraps the table lookup in a function that takes just the name, the form in which the grammar
// holds it.
const frame::Command* syntax(std::string_view name) { return frame::findCommand<frame::Command>(commands, name); }

// The parameter decides whether a lone "-" is an ordinary argument or an unknown option.
frame::Grammar grammar(bool dashIsArgument) {
  return {.options = options, .command = syntax, .dashIsArgument = dashIsArgument};
}

// The record in one line, or the refusal's message.
std::string described(const support::Result<arguments>& r) {
  // Refusals come back as the bare message; accepted records start with "command=".
  if (!r.ok()) return r.error();
  std::string out = "command=" + r->command;
  for (const auto& [name, values] : r->options) {
    out += " " + name + "=";
    // An option without text to show, such as the flag --quiet, appears as its name and a bare
    // "=".
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + values[i];
  }
  for (const auto& p : r->positionals) out += " [" + p + "]";
  if (r->help) out += " help";
  if (r->version) out += " version";
  return out;
}

// Stops after splitting the words, before any check against the command, so a value outside the
// choices still passes here.
std::string tokenized(const std::vector<std::string>& args, bool dashIsArgument) {
  return described(frame::tokenize(args, grammar(dashIsArgument)));
}

// Goes through splitting and the command checks together, with "-" refused as an argument.
std::string parsed(const std::vector<std::string>& args) { return described(frame::parse(args, grammar(false))); }

// With the dash allowed, "-" can even stand as the command word, and directly after --count it is
// that option's value. --config is unknown because this table has no such option.
TEST(frame_grammar, TokenizeKnowsOnlyItsGrammar) {
  EXPECT_EQ(tokenized({"one", "-"}, true), "command=one [-]");
  EXPECT_EQ(tokenized({"one", "-"}, false), "unknown option");
  EXPECT_EQ(tokenized({"-", "x"}, true), "command=- [x]");
  EXPECT_EQ(tokenized({"one", "f", "--count=odd"}, true), "command=one --count=odd [f]");
  EXPECT_EQ(tokenized({"one", "--count", "-"}, true), "command=one --count=-");
  EXPECT_EQ(tokenized({"one", "f", "--config", "c"}, true), "unknown option (use --help)");
  EXPECT_EQ(tokenized({"one", "f", "--count"}, true), "missing option value");
  EXPECT_EQ(tokenized({}, true), "a command is required");
}

// An option of use Many collects its values in order, while a second --count is refused. A
// repeated global option is refused too, but with a message that names it.
TEST(frame_grammar, RepeatsFollowTheOptionsUse) {
  EXPECT_EQ(tokenized({"none", "--name", "a", "--name=b"}, false), "command=none --name=a,b");
  EXPECT_EQ(tokenized({"one", "--count", "a", "--count=b"}, false), "option may appear only once");
  EXPECT_EQ(tokenized({"--home", "a", "one", "--home=b"}, false), "--home may appear only once");
}

// The "one" rows repair one fault at a time: with no argument the count is reported, with "f" the
// bad value "x", and with the allowed value "odd" the command's own rule, which therefore runs
// after the choices are checked.
TEST(frame_grammar, ChecksTheCommandInOrder) {
  EXPECT_EQ(parsed({"two"}), "unknown or missing command (use --help)");
  EXPECT_EQ(parsed({"none", "--count", "x"}), "option is not supported by this command");
  EXPECT_EQ(parsed({"none", "x", "--count", "x"}), "option is not supported by this command");
  EXPECT_EQ(parsed({"one", "--count", "x"}), "incorrect number of arguments (use --help)");
  EXPECT_EQ(parsed({"one", "f", "--count", "x"}), "invalid choice for --count");
  EXPECT_EQ(parsed({"one", "f", "--count", "odd"}), "count cannot be odd");
  EXPECT_EQ(parsed({"one", "f", "--count", "even", "--home", "h"}), "command=one --count=even --home=h [f]");
  EXPECT_EQ(parsed({"none", "--home", "h"}), "command=none --home=h");
  EXPECT_EQ(parsed({"two", "--count", "x", "--help"}), "command=two --count=x help");
}

// A short name is recorded under its long one, so "-o x --output y" is a repeat of one option. A
// flag takes no value, hence "--quiet=yes" is refused. An option that exists but is not the
// command's, like "-o" for "none", is reported as unsupported rather than unknown.
TEST(frame_grammar, FlagsShortNamesAndOpenCounts) {
  EXPECT_EQ(parsed({"many", "a", "b", "--quiet", "-o", "-"}), "command=many --output=- --quiet= [a] [b]");
  EXPECT_EQ(parsed({"many", "a", "--output=x"}), "command=many --output=x [a]");
  EXPECT_EQ(parsed({"many", "--quiet"}), "incorrect number of arguments (use --help)");
  EXPECT_EQ(parsed({"many", "a", "--quiet", "--quiet"}), "option may appear only once");
  EXPECT_EQ(parsed({"many", "a", "--quiet=yes"}), "unknown option");
  EXPECT_EQ(parsed({"many", "a", "-o"}), "missing option value");
  EXPECT_EQ(parsed({"many", "a", "-o", "x", "--output", "y"}), "option may appear only once");
  EXPECT_EQ(parsed({"many", "a", "-q"}), "unknown option");
  EXPECT_EQ(parsed({"none", "-o", "x"}), "option is not supported by this command");
  EXPECT_TRUE(frame::parse({"many", "a", "--quiet"}, grammar(false))->has("--quiet"));
  // An option with a set of values per command.
  EXPECT_EQ(parsed({"many", "a", "--style", "fancy"}), "command=many --style=fancy [a]");
  // "fancy" was accepted for "many" just above; here the entry tied to "none" applies.
  EXPECT_EQ(parsed({"none", "--style", "fancy"}), "invalid choice for --style");
  EXPECT_EQ(parsed({"none", "--style", "plain"}), "command=none --style=plain");
  EXPECT_EQ(parsed({"one", "f", "--style", "plain"}), "option is not supported by this command");
  // Flags are tested with has, because get returns an empty string for an absent option and so
  // could not tell the two cases apart.
  EXPECT_FALSE(frame::parse({"many", "a"}, grammar(false))->has("--quiet"));
}

struct Outcome {
  int status;
  std::string out, err;
};

// Runs a small program whose commands each produce a different kind of answer, and captures its
// status and both streams.
Outcome run(const std::vector<std::string>& args) {
  // Being static, the program is built on the first call and shared by later ones, which is fine
  // as it is const and its execute function captures nothing.
  static const frame::Program program{
      .name = "demo",
      .help = "demo - a program of the tests\n",
      .grammar = grammar(false),
      .execute = [](const arguments& a, frame::Stream&) -> support::Result<frame::Answer> {
        if (a.command == "none") return support::fail("nothing to do");
        using Answered = support::Result<frame::Answer>;
        // Statuses 3 and 4 differ from the 0, 1 and 2 used elsewhere, so a test can tell that they
        // came from the command itself.
        if (a.command == "text") return Answered(std::in_place, frame::Text{"plain\n", 3});
        if (a.command == "done") return Answered(std::in_place, frame::Done{4});
        // The result is valid exactly when a non-empty --count was given, which lets the command
        // line choose the exit status.
        return frame::Answer(Value(Map{{"valid", Value(a.get("--count") != "")}}));
      },
  };
  testutil::StringStream out;
  testutil::StringStream err;
  const int status = frame::Run(program, args, out, err);
  return {status, out.text, err.text};
}

// Goes through the outcomes in turn. "two -h" prints help although the command is unknown, and a
// refusal from execute becomes an error object with status 1.
TEST(frame_program, RunsTheProgramItIsGiven) {
  Outcome usage = run({"two"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(usage.err, "unknown or missing command (use --help)\nUse demo --help for usage.\n");

  Outcome help = run({"two", "-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "demo - a program of the tests\n");
  EXPECT_EQ(help.err, "");

  Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "demo " VESK_VERSION "\n");

  Outcome failed = run({"none"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "{\n  \"error\": \"nothing to do\"\n}\n");

  // Without --count the result says valid is false: it is printed as an ordinary result, yet the
  // status is 1.
  Outcome invalid = run({"one", "f"});
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.out, "{\n  \"valid\": false\n}\n");

  Outcome valid = run({"one", "f", "--count", "even"});
  EXPECT_EQ(valid.status, 0);
  EXPECT_EQ(valid.out, "{\n  \"valid\": true\n}\n");

  // Commands that print something else than one JSON object.
  Outcome text = run({"text"});
  // Text is printed as it stands, not wrapped in JSON, and brings its own status; Done prints
  // nothing and sets only the status.
  EXPECT_EQ(text.status, 3);
  EXPECT_EQ(text.out, "plain\n");
  Outcome done = run({"done"});
  EXPECT_EQ(done.status, 4);
  EXPECT_EQ(done.out, "");
}

}  // namespace
