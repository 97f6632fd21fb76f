// The frame both programs stand on: a program is described by data (its
// name, help text, grammar and the function that carries out a parsed
// command), and Main and Run do the rest the same way for vesk and vesk-local:
// the standard descriptors, the command line with its usage errors, help and
// version, one JSON object on standard output, the exit status and the last
// resort. The answers both programs print about a parsed paper (read,
// extract, refs) and their commands' syntax live here too.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "paper/paper.h"
#include "read/read.h"
#include "support/result.h"
#include "support/text.h"
#include "support/value.h"

namespace frame {

// output.cpp: the streams and what is printed on them

// A writable byte stream.
class Stream {
 public:
  virtual ~Stream() = default;
  // Writes all of data; false on a failed or short write.
  virtual bool write(std::string_view data) = 0;
};

// A file descriptor. A write goes on after partial writes and interrupted
// calls, and waits while a non-blocking descriptor is full; only an error of
// the descriptor fails it.
class FileStream : public Stream {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  bool write(std::string_view data) override;

 private:
  int fd_;
};

// grammar.cpp

// A command line as parse accepted it.
struct arguments {
  std::string command;  // the first argument that is not an option
  // Every option to its values in command-line order; only an option of
  // Use::Many may have more than one.
  std::map<std::string, std::vector<std::string>> options;
  std::vector<std::string> positionals;  // the arguments after the command
  bool help = false;     // --help or -h was given
  bool version = false;  // --version was given

  // The first value of an option, or "".
  std::string get(std::string_view name) const;
  // Whether an option (a flag included) was given.
  bool has(std::string_view name) const;
};

// How often, and with which commands, an option may be given.
enum class Use {
  Once,    // once, with a command that accepts it
  Many,    // any number of times, with a command that accepts it
  Global,  // once, with any command; a repeat is refused as "NAME may appear only once"
  Flag,    // takes no value; once, with a command that accepts it
};

// An option, with its closed set of values (empty: free text), each set taken
// from the package that owns it. An option that takes a value may also have
// a short name ("-o"), which takes its value from the next argument and is
// kept under the long name. An option whose values differ between commands
// has one row per command, each naming its command; the rows of one name
// agree in everything else.
struct Option {
  std::string_view name;
  std::span<const std::string_view> choices = {};
  Use use = Use::Once;
  std::string_view shortName = {};
  std::string_view command = {};  // the one command whose choices these are; empty: every command
};

// A rule between the options of an accepted command: when broken, the
// command line is refused with message.
struct Rule {
  bool (*broken)(const arguments& args);
  std::string_view message;
};

// How many positional arguments a command takes.
enum class Arity {
  Exactly,  // exactly positionals
  AtLeast,  // positionals or more
};

// One command's syntax: the options it accepts (besides the Use::Global
// ones), its number of positional arguments, and the rule checked last.
struct Command {
  std::string_view name;
  std::array<std::string_view, 5> options = {};
  std::size_t positionals = 0;
  const Rule* rule = nullptr;
  Arity arity = Arity::Exactly;
};

// What splitting and checking a command line needs to know of its program.
struct Grammar {
  // Every option that takes a value; closed sets are checked in this order.
  std::span<const Option> options;
  // The syntax of the command of this name, or nullptr.
  const Command* (*command)(std::string_view name);
  // A lone "-" is a positional argument, not an option.
  bool dashIsArgument = false;
};

// The row named name in a program's command table, or nullptr: rows are
// Command or hold one as `syntax`.
template <class Row>
const Row* findCommand(std::span<const Row> rows, std::string_view name) {
  if constexpr (std::is_same_v<Row, Command>) {
    return support::findByName(rows, name);
  } else {
    return support::findByName(rows, name, [](const Row& row) { return row.syntax.name; });
  }
}

// Splits the arguments after the program name into flags, options with
// their values, the command word and the positional arguments. Options take
// their value as "--name=value" or as the next argument; "--" ends the
// options. Fails with "a command is required", "unknown option", "unknown
// option (use --help)", "missing option value", "option values cannot be
// empty", "NAME may appear only once" (a Use::Global option) or "option may
// appear only once".
support::Result<arguments> tokenize(const std::vector<std::string>& args, const Grammar& grammar);

// Fails with "invalid choice for OPTION" when an option with a closed set of
// values (the row of the command given, or of every command) holds another
// value.
support::Status checkChoices(const arguments& args, const Grammar& grammar);

// Checks a split command line: the command must be known, accept each option
// given and have its number of positional arguments, each closed option must
// hold one of its choices, and the command's rule must hold. Fails with
// "unknown or missing command (use --help)", "option is not supported by this
// command", "incorrect number of arguments (use --help)", "invalid choice for
// OPTION" or the rule's message.
support::Status checkCommand(const arguments& args, const Grammar& grammar);

// tokenize, then with --help or --version nothing else, else checkCommand.
support::Result<arguments> parse(const std::vector<std::string>& args, const Grammar& grammar);

// The outcome of output.
struct Printed {
  support::Status status;
  // The failure came before any byte reached the stream, which can still
  // take an error object.
  bool refusedBeforeWriting = false;

  bool ok() const { return status.ok(); }
};

// Writes value as indented JSON with one final line feed, handed to the
// stream in pieces of about 1 MiB. Fails before writing anything with "JSON
// cannot express NaN or infinity" or the message for a text over 2 GiB
// (support::json::tooLargeMessage), or with "cannot write output" once a
// write fails.
Printed output(Stream& w, const support::Value& value);

// Prints {"error": message} and returns 1, the status of a failed command.
int printError(Stream& out, const std::string& message);

// Prints a command's result object and returns the exit status: 1 when it
// could not be written (a result too long to print is refused with an error
// object instead) or holds "valid": false, else 0.
int printResult(Stream& out, support::Value&& result);

// answers.cpp

// The options and commands of the answers about a parsed paper, the same in
// both programs: --level, --section and --format with their choices, and
// read PAPER [--level L | --section S], extract PAPER --section S [--format
// F], refs PAPER (whatever names the paper: one positional argument).
inline constexpr Option levelOption{"--level", vesk::read::levelNames};
inline constexpr Option sectionOption{"--section", paper::sectionNames};
inline constexpr Option formatOption{"--format", vesk::read::extractFormats};

// Whether the rules below are broken.
bool sectionWithLevel(const arguments& args);
bool withoutSection(const arguments& args);
inline constexpr Rule sectionOrLevel{sectionWithLevel, "--section and --level are mutually exclusive"};
inline constexpr Rule sectionRequired{withoutSection, "extract requires --section"};

inline constexpr Command readCommand{"read", {"--level", "--section"}, 1, &sectionOrLevel};
inline constexpr Command extractCommand{"extract", {"--section", "--format"}, 1, &sectionRequired};
inline constexpr Command refsCommand{"refs", {}, 1};

// The answers each add their keys to result.
// read: the reading level (--level, default "overview") or --section as
// Markdown; fails with "cannot read requested paper section".
support::Status readAnswer(const paper::Document& document, const arguments& args, support::Map& result);
// extract: --section as --format (default "text"); takes the document apart.
// Fails with "cannot extract requested paper section".
support::Status extractAnswer(paper::Document&& document, const arguments& args, support::Map& result);
// refs: "citations" and "attachments", each reference with file as its source.
void referencesAnswer(const paper::Document& document, const std::string& file, support::Map& result);

// program.cpp

// What a command gives back besides the usual one JSON object: bytes to
// print as they are with the exit status to end with, or only the status of
// a command that has written its own output.
struct Text {
  std::string bytes;
  int status = 0;
};
struct Done {
  int status = 0;
};
using Answer = std::variant<support::Value, Text, Done>;

// The usual answer, one JSON object, or the failure as it is.
inline support::Result<Answer> answerOf(support::Result<support::Value>&& value) {
  if (!value) return std::move(value).takeError();
  return Answer(std::move(*value));
}

// A program, as data.
struct Program {
  std::string_view name;  // in the version line and the usage hint "Use NAME --help for usage."
  std::string_view help;  // printed whole for --help or -h
  Grammar grammar;
  // Carries out a parsed command: the object to print (or the other
  // answers, for a command that prints something else), or the message of an
  // {"error": message} object. out is standard output, for a command that
  // writes as it goes.
  support::Result<Answer> (*execute)(const arguments& args, Stream& out);
};

// The whole program after its arguments are split: parses them, prints the
// help text or "NAME VERSION", else prints the result of execute as one JSON
// object. Returns the exit status: 2 for a refused command line (its message
// and the usage hint on stderr), 1 when an {"error": message} object was
// printed, the output failed, or the result holds "valid": false, else 0.
// Nothing below throws on purpose, but a failed allocation still ends in an
// error object ("out of memory"; anything else thrown: "internal error").
int Run(const Program& program, const std::vector<std::string>& args, Stream& stdoutStream,
        Stream& stderrStream);

// The body of a program's main: makes sure descriptors 0, 1 and 2 are open
// (a closed one gets /dev/null, so that no file opened later receives what
// is meant for standard output or standard error), runs the program with the
// arguments after the program name on standard output and standard error,
// and returns its status; 1 when even the arguments cannot be copied.
int Main(int argc, char** argv, const Program& program);

}  // namespace frame
