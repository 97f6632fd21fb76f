// The command line: parsing, dispatch and JSON output.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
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

// A file descriptor; one write(2) call per write.
class FileStream : public Stream {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  bool write(std::string_view data) override;

 private:
  int fd_;
};

struct arguments {
  std::string command;
  std::string config;
  std::map<std::string, std::vector<std::string>> options;
  std::vector<std::string> positionals;
  bool help = false;
  bool version = false;

  // The first value of an option, or "".
  std::string get(std::string_view name) const;
};

support::Result<arguments> parse(const std::vector<std::string>& args);

support::Status output(Stream& w, const support::Value& value);

support::Result<support::Map> execute(client::Client& client, const arguments& args);

int Run(const std::vector<std::string>& args, Stream& stdoutStream, Stream& stderrStream);

}  // namespace command
