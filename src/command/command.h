// vesk, the paper service's command-line client, as the frame runs it: its
// command line (commands, options and the rules between them), its help
// text, and carrying out a parsed command with the client. The frame
// (frame/frame.h) does the rest: main, parsing, help, version, output.
#pragma once

#include "client/client.h"
#include "frame/frame.h"
#include "support/result.h"
#include "support/value.h"

namespace command {

// vesk for frame::Main and frame::Run. Its command line: a command of the
// help text with the options it lists and --config FILE anywhere; a lone "-"
// is refused as an option. Usage messages besides the frame's, in this order
// after the choices: "check and publish require --file with a final HTML
// file", "upload requires --publication and --asset", "search query cannot
// be empty", and those of the paper answers' commands. A parsed command loads
// the configuration (--config, or remote.json in .config/tarnel-desk under
// HOME, read from the environment) and prints the result of execute; a
// failure to find or load the configuration is an error object.
extern const frame::Program program;

// Carries out a parsed command with the client and returns the object to
// print. Fails with the message of the client, the identifier checks or the
// paper commands ("paper HTML is invalid or uses an unsupported format",
// "cannot read requested paper section", "cannot extract requested paper
// section"), or "unknown command NAME" for a command parse would refuse.
support::Result<support::Value> execute(client::Client& client, const frame::arguments& args);

}  // namespace command
