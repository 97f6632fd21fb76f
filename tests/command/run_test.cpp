/*
 * Runs the program in process through frame::Run, with in-memory streams in place of standard
 * output and error, and compares exit status and text. Usage errors give status 2 and go to the
 * error stream, failures while running give status 1 and a JSON error object on the output stream,
 * and help and version give 0. Tests that depend on HOME share a fixture that changes the
 * environment of the whole process, so they must not run concurrently within one process. The
 * remaining tests call the result printer and the path functions directly or hold the help text to
 * the option table.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "command/command.h"
#include "command/config_path.h"
#include "common/help_text.h"
#include "common/string_stream.h"

using testutil::StringStream;
using support::Map;
using support::Value;

namespace {

// Keeps the two streams apart, so a test can also assert that nothing went to the wrong one.
struct Outcome {
  int status;
  std::string out, err;
};

Outcome run(const std::vector<std::string>& args) {
  StringStream out, err;
  // Run has to finish before the texts are copied into the outcome.
  int status = frame::Run(command::program, args, out, err);
  return {status, out.text, err.text};
}

// Sets HOME for one test and restores it afterwards.
class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // When HOME is unset, saved_ stays empty, which is different from holding an empty string.
    if (const char* home = std::getenv("HOME")) saved_ = home;
    // This is a writable array because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vesk-run-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Unsetting HOME again, rather than setting it to "", matters because both are distinct states
    // of the environment.
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    std::filesystem::remove_all(dir_);
  }

  std::string writeConfig(const std::string& path, const std::string& content, mode_t mode) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the mode changes. The mode is set explicitly since the one given at creation depends
    // on the umask.
    std::ofstream(path) << content;
    ::chmod(path.c_str(), mode);
    return path;
  }

  // The value of HOME before the test, or nothing if it was unset.
  std::optional<std::string> saved_;
  // A fresh directory for each test, removed with all its contents afterwards.
  std::string dir_;
};

using command_run = HomeTest;

const std::string usageHint = "Use vesk --help for usage.\n";

}  // namespace

// With HOME unset and a config path that leads nowhere, a usage message proves that the command
// line is judged before any configuration is looked for.
TEST_F(command_run, UsageErrorsGoToStandardErrorWithStatus2) {
  ::unsetenv("HOME");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "a command is required"},
      {{"list", "-x"}, "unknown option"},
      {{"--help", "--bogus"}, "unknown option (use --help)"},
      {{"--config", "/nonexistent", "bogus"}, "unknown or missing command (use --help)"},
      {{"extract", "p"}, "extract requires --section"},
  };
  for (const auto& c : cases) {
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.message + "\n" + usageHint);
  }
}

// Help wins when both are asked for, whatever their order, and neither reads the config file named
// beside it.
TEST_F(command_run, HelpAndVersionNeedNoConfiguration) {
  ::unsetenv("HOME");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"--help", "bogus"}, {"--version", "--help"}, {"list", "--config", "/nonexistent", "-h"}}) {
    Outcome o = run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.out.starts_with("vesk - Tarnel HTTP client\n\nUsage: vesk [--config FILE] COMMAND [OPTIONS]\n"));
    EXPECT_TRUE(o.out.ends_with("inspect status/list first.\n"));
    // The beginning, the end and the number of lines pin the help text without repeating it, so
    // adding a line to it means changing this count.
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 28);
  }
  for (const auto& args : std::vector<std::vector<std::string>>{{"--version"}, {"bogus", "--version", "--version"}}) {
    Outcome o = run(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "vesk " VESK_VERSION "\n");
    EXPECT_EQ(o.err, "");
  }
}

// An empty HOME is treated like an unset one.
TEST_F(command_run, UnknownHomeIsAnErrorObject) {
  const std::string expected = "{\n  \"error\": \"cannot determine config directory\"\n}\n";
  ::unsetenv("HOME");
  Outcome unset = run({"list"});
  EXPECT_EQ(unset.status, 1);
  EXPECT_EQ(unset.out, expected);
  EXPECT_EQ(unset.err, "");
  ::setenv("HOME", "", 1);
  Outcome empty = run({"prepare"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, expected);
}

// Each step removes the obstacle met by the one before: first no file, then a file that others may
// read, then a private file whose empty object lacks server_url.
TEST_F(command_run, ConfigurationErrorsAreErrorObjects) {
  // With --config, HOME is never consulted.
  ::unsetenv("HOME");
  Outcome missing = run({"--config", dir_ + "/none.json", "list"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "{\n  \"error\": \"cannot open input file; verify path, permissions, and symlinks\"\n}\n");
  EXPECT_EQ(missing.err, "");

  // The default file below HOME, found through a path that needs cleaning.
  writeConfig(dir_ + "/.config/tarnel-desk/remote.json", "{}", 0644);
  ::setenv("HOME", (dir_ + "//./sub/../").c_str(), 1);
  // The directory "sub" does not exist, so the file is found only if "sub/.." is removed from the
  // path as text before it is opened.
  Outcome open = run({"list"});
  EXPECT_EQ(open.status, 1);
  EXPECT_EQ(open.out,
            "{\n  \"error\": \"credential file must belong to this user and have private permissions (chmod 600)\"\n}\n");

  ::chmod((dir_ + "/.config/tarnel-desk/remote.json").c_str(), 0600);
  Outcome empty = run({"list"});
  EXPECT_EQ(empty.out, "{\n  \"error\": \"server_url must be an HTTP or HTTPS origin\"\n}\n");

  // An error object is still status 1 when it cannot be written.
  StringStream out, err;
  // The stream still collects the text but reports each write as failed.
  out.failing = true;
  EXPECT_EQ(frame::Run(command::program, {"list"}, out, err), 1);
}

// Only a boolean false under the key "valid" gives status 1. The string "false", zero in either
// form, null and a missing key all count as success.
TEST(command_run_status, OnlyBooleanFalseUnderValidFails) {
  // The status printResult gives for a result it printed.
  const auto status = [](Map result) {
    StringStream out;
    return frame::printResult(out, Value(std::move(result)));
  };
  EXPECT_EQ(status(Map{{"valid", Value(false)}}), 1);
  EXPECT_EQ(status(Map{{"valid", Value(true)}}), 0);
  EXPECT_EQ(status(Map{{"valid", Value("false")}}), 0);
  EXPECT_EQ(status(Map{{"valid", Value(0)}}), 0);
  EXPECT_EQ(status(Map{{"valid", Value(support::Number{"0"})}}), 0);
  EXPECT_EQ(status(Map{{"valid", Value(nullptr)}}), 0);
  EXPECT_EQ(status(Map{{"other", Value(false)}}), 0);
  EXPECT_EQ(status(Map{}), 0);
}

// Cleaning works on the text alone. In "../a/../../b" the first ".." has nothing to cancel and
// stays, "a" is cancelled by the next one, and the third stays too, giving "../../b". Below the
// root there is nothing to climb to, so "/../../x" becomes "/x".
TEST(command_run_paths, CleansPathsLexically) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/home/u/.config/tarnel-desk/remote.json", "/home/u/.config/tarnel-desk/remote.json"},
      {"/home/u//.config/./tarnel-desk/remote.json", "/home/u/.config/tarnel-desk/remote.json"},
      {"/home/u/../v/.config", "/home/v/.config"},
      {"/../../x", "/x"},
      {"/", "/"},
      {"//", "/"},
      {"", "."},
      {".", "."},
      {"a/", "a"},
      {"a/..", "."},
      {"../a/../../b", "../../b"},
      {"./a/./b/", "a/b"},
      {"a/b/../../..", ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(command::cleanPath(c.in), c.out) << c.in;

  EXPECT_EQ(*command::configPath("", "/home/u/"), "/home/u/.config/tarnel-desk/remote.json");
  EXPECT_EQ(*command::configPath("", "rel"), "rel/.config/tarnel-desk/remote.json");
  // A path given explicitly is returned untouched, with neither "~" expanded nor "//" cleaned, and
  // needs no home directory.
  EXPECT_EQ(*command::configPath("~/x//y.json", nullptr), "~/x//y.json");
  EXPECT_EQ(command::configPath("", nullptr).error(), "cannot determine config directory");
  EXPECT_EQ(command::configPath("", "").error(), "cannot determine config directory");
}

namespace {

// Every closed option's choices, taken from the package that owns them, are
// the values the help text shows for it.
TEST(command_help, ListsEveryOptionsChoicesAsTheCommandTableHasThem) {
  StringStream out;
  StringStream err;
  ASSERT_EQ(frame::Run(command::program, {"--help"}, out, err), 0);
  // The count guards against passing with nothing compared; it has to change when an option with a
  // fixed set of values is added or removed.
  EXPECT_EQ(testutil::closedOptionsAgreeWithHelp(out.text, command::program.grammar.options), 6u);
}

}  // namespace
