// The command line: parsing, dispatch and JSON output. Run is the program;
// the other declarations are its steps, exported for tests and fuzzing.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "paper/paper.h"
#include "support/result.h"
#include "support/value.h"

namespace command {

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

// A command line as parse accepted it.
struct arguments {
  std::string command;      // the first argument that is not an option
  std::string config;       // the --config value, or ""
  // Every other option to its values in command-line order; only --asset
  // may have more than one.
  std::map<std::string, std::vector<std::string>> options;
  std::vector<std::string> positionals;  // the arguments after the command
  bool help = false;        // --help or -h was given
  bool version = false;     // --version was given

  // The first value of an option, or "".
  std::string get(std::string_view name) const;
};

// Parses the arguments after the program name. Options take their value as
// "--name=value" or as the next argument; "--" ends the options. With --help
// or --version nothing else is checked. Otherwise the command must be known,
// accept each option given and have its number of positional arguments, and
// each closed option must hold one of its choices. Fails with one usage
// message: "a command is required", "unknown option", "unknown option (use
// --help)", "missing option value", "option values cannot be empty",
// "--config may appear only once", "option may appear only once", "unknown or
// missing command (use --help)", "option is not supported by this command",
// "incorrect number of arguments (use --help)", "invalid choice for OPTION",
// then the rules between options ("--section and --level are mutually
// exclusive", "extract requires --section", "check and publish require
// --file with a final HTML file", "upload requires --publication and
// --asset", "search query cannot be empty").
support::Result<arguments> parse(const std::vector<std::string>& args);

// What splitting a command line needs to know of its program.
struct Grammar {
  bool (*known)(std::string_view name);  // whether it has this option name
  bool dashIsArgument;  // a lone "-" is a positional argument, not an option
};

// The first half of parse, shared with vesk-local's command line: splits
// the arguments into flags, options with their values, the command word and
// the positional arguments. Fails with "a command is required", "unknown option", "unknown option
// (use --help)", "missing option value", "option values cannot be empty",
// "--config may appear only once" or "option may appear only once".
support::Result<arguments> tokenize(const std::vector<std::string>& args, const Grammar& grammar);

// Fails with "invalid choice for OPTION" when an option with a closed set of
// values (--type, --cadence, --level, --section, --format, --strength) holds
// another value.
support::Status checkChoices(const arguments& args);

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

// The answers about a parsed paper that read, extract and refs print, shared
// with vesk-local; each adds its keys to result.
// read: the reading level (--level, default "overview") or --section as
// Markdown; fails with "cannot read requested paper section".
support::Status readAnswer(const paper::Document& document, const arguments& args, support::Map& result);
// extract: --section as --format (default "text"); takes the document apart.
// Fails with "cannot extract requested paper section".
support::Status extractAnswer(paper::Document&& document, const arguments& args, support::Map& result);
// refs: "citations" and "attachments", each reference with file as its source.
void referencesAnswer(const paper::Document& document, const std::string& file, support::Map& result);

// Carries out a parsed command with the client and returns the object to
// print. Fails with the message of the client, the identifier checks or the
// paper commands ("paper HTML is invalid or uses an unsupported format",
// "cannot read requested paper section", "cannot extract requested paper
// section"), or "unknown command NAME" for a command parse would refuse.
support::Result<support::Value> execute(client::Client& client, const arguments& args);

// The whole program after its arguments are split: parses them, prints help
// or the version, else loads the configuration (--config, or remote.json in
// .config/tarnel-desk under HOME, read from the environment) and prints the
// result of execute as one JSON object. Returns the exit status: 2 for a
// refused command line (its message and a usage hint on stderr), 1 when an
// {"error": message} object was printed, the output failed, or the result
// holds "valid": false, else 0.
int Run(const std::vector<std::string>& args, Stream& stdoutStream, Stream& stderrStream);

// A program's whole run after its arguments are split, as Run.
using Program = int (*)(const std::vector<std::string>& args, Stream& stdoutStream, Stream& stderrStream);

// The body of a program's main: makes sure descriptors 0, 1 and 2 are open
// (a closed one gets /dev/null, so that no file opened later receives what
// is meant for standard output or standard error), runs program with the
// arguments after the program name on standard output and standard error,
// and returns its status; 1 when even the arguments cannot be copied.
int Main(int argc, char** argv, Program program);

}  // namespace command
