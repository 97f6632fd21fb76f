// Replays the committed inputs of every fuzz target through its harness: the
// seed corpus and the minimised inputs of past findings. A broken property or
// a crash ends the test binary with the harness's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Replay : public testing::TestWithParam<fuzz::Target> {};

TEST_P(Replay, CommittedInputs) {
  const fs::path root = fs::path(VESK_SOURCE_DIR) / "fuzz";
  const std::string name(GetParam().name);
  size_t count = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    for (const fs::path& file : inputs(root / kind / name)) {
      SCOPED_TRACE(file.string());
      GetParam().run(bytes(file));
      ++count;
    }
  }
  // Every target has a seed corpus; an empty run means the files were not found.
  EXPECT_GT(count, 0u) << "no inputs under " << (root / "corpus" / name);
}

INSTANTIATE_TEST_SUITE_P(
    fuzz, Replay, testing::ValuesIn(fuzz::targets().begin(), fuzz::targets().end()),
    [](const testing::TestParamInfo<fuzz::Target>& param) { return std::string(param.param.name); });

}  // namespace
