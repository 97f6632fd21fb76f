// Fuzz harnesses: one function per entry point that takes hostile bytes.
// Each runs the entry point on the input and checks the properties that must
// hold for every input; a broken property ends the process with a message on
// standard error and abort(), so that libFuzzer and the replay test both see
// it as a crash.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace fuzz {

using Harness = void (*)(std::string_view input);

struct Target {
  std::string_view name;
  Harness run;
};

// Paper parsing on arbitrary bytes, both from a view and taking the bytes:
// the two agree on the refusal or on the Document and all it renders to.
void parse(std::string_view input);
// The JSON object reader: whatever it accepts prints identically after a
// second read of the printed form.
void json(std::string_view input);
// The URL splitter: an accepted reference recomposes to the input.
void url(std::string_view input);
// Command-line parsing of an argument vector separated by NUL bytes.
void arguments(std::string_view input);
// Reading: the first byte picks a paper and a section, the rest replaces
// that section's content after its heading; the paper is parsed both ways
// as parse does, and an accepted one is rendered at every level and section
// and each section is extracted both ways.
void reading(std::string_view input);
// The configuration file loaded from the input's bytes.
void config(std::string_view input);
// vesk-local check: it agrees with vesk read's parse on whether the input is
// a valid paper, every line and column it reports lies inside the input, and
// a problem about one named attribute stands at that attribute's name.
void local(std::string_view input);
// vesk-local pin: the input up to its first NUL byte is the paper, and each
// part after a NUL one answers file; a local file's digest is that of its
// path, and a path that holds "missing" cannot be read. pin either fails,
// or leaves the output empty and lists why, or gives a paper whose tokens
// are the input's with only the link attributes of a, img and link changed
// (and data-sha256 added).
void pin(std::string_view input);
// vesk-local lsp: the input is what the editor writes, a stream of framed
// messages. The server ends with status 0 or 1, and everything it writes is
// a sequence of messages, each with a Content-Length that counts its body
// exactly and a body that is a JSON-RPC 2.0 message: a request's answer
// (an id with a result or an error) or a notification.
void lsp(std::string_view input);

// Every target, by name.
std::span<const Target> targets();
const Target* find(std::string_view name);

}  // namespace fuzz
