// Helpers shared by the unit tests: fixture papers, pages built as small
// edits of a fixture, the spelling of an accepted case in case tables, and
// wall-time guards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testutil {

// The bytes of the file at path; a missing file fails the test.
inline std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) ADD_FAILURE() << "missing file: " << path.string();
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The bytes of tests/fixtures/NAME; a missing fixture fails the test.
inline std::string fixture(const std::string& name) {
  return fileBytes(std::string(VESK_SOURCE_DIR) + "/tests/fixtures/" + name);
}

// The folder NAME of the test data kept beside the source tree, in
// ../shared; a missing folder fails the test, so that a run without the data
// cannot pass by testing nothing.
inline std::filesystem::path sharedData(const std::string& name) {
  std::filesystem::path dir = (std::filesystem::path(VESK_SOURCE_DIR) / ".." / "shared" / name).lexically_normal();
  if (!std::filesystem::is_directory(dir)) ADD_FAILURE() << "missing shared test data: " << dir.string();
  return dir;
}

// The expected outcome of a case that passes, in case tables whose other
// rows hold the expected error message.
inline constexpr char accepted[] = "(accepted)";

// Replace the text from with to.
struct Edit {
  std::string from;
  std::string to;
};

// The page with from replaced at its first occurrence. An edit that does not
// apply fails the test rather than passing by accident; the page then stays
// as it was.
inline std::string editFirst(std::string page, std::string_view from, std::string_view to) {
  const size_t at = page.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "edit does not apply: " << from;
    return page;
  }
  page.replace(at, from.size(), to);
  return page;
}

// The page with each edit applied in turn at the first occurrence of its text.
inline std::string editedFirst(std::string page, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) page = editFirst(std::move(page), e.from, e.to);
  return page;
}

// The page with each edit applied in turn, where each edit's text must occur
// exactly once in the page as it stands: an edit that matches nowhere or in
// several places fails the test and leaves the page as it was.
inline std::string editedOnce(std::string page, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    const size_t at = page.find(e.from);
    if (at == std::string::npos || page.find(e.from, at + 1) != std::string::npos) {
      ADD_FAILURE() << "edit does not apply exactly once: " << e.from;
      continue;
    }
    page.replace(at, e.from.size(), e.to);
  }
  return page;
}

// Wall-time guards bound only runaway cost, with a wide margin for a loaded
// machine; sanitizer builds run several times slower still.
#ifdef __SANITIZE_ADDRESS__
inline constexpr double slowdown = 8;
#else
inline constexpr double slowdown = 1;
#endif

// Seconds of wall time that f takes.
template <typename F>
double secondsFor(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace testutil
