// Reading the near-limit paper (about 32 MiB and 100000 elements of mixed
// content, from bench/papers.py), stage by stage,
// beside the HTML library alone (tokenizer and tree builder):
//   BM_Adapter         the library's parse with the token pass and the copy of
//                      its tree into ours
//   BM_Parse           the whole of Parse (the adapter, the format rules, the
//                      section strings and the references)
//   BM_SectionStrings  the HTML (inner) and the plain text of every section
//   BM_MarkdownRender  Read at the full level: every section as Markdown
//   BM_JsonWrite       the JSON text of that reading, in the pieces output
//                      writes
// A regression shows in the stage that grew.
#include <benchmark/benchmark.h>
#include <myhtml/api.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "paper/paper.h"
#include "read/read.h"
#include "html/html.h"
#include "support/json.h"

namespace {

// The near-limit paper of bench/papers.py, which the build writes into its
// folder (the same bytes bench/read-bench serves); ends the run when it is
// missing.
const std::string& paper() {
  static const std::string page = [] {
    std::ifstream in(VESK_NEAR_LIMIT_PAPER, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "parse_bench: cannot read %s\n", VESK_NEAR_LIMIT_PAPER);
      std::exit(1);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return page;
}

void BM_Library(benchmark::State& state) {
  const std::string& page = paper();
  for (auto _ : state) {
    myhtml_t* library = myhtml_create();
    myhtml_init(library, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0);
    myhtml_tree_t* tree = myhtml_tree_create();
    myhtml_tree_init(tree, library);
    myhtml_parse(tree, MyENCODING_UTF_8, page.data(), page.size());
    benchmark::DoNotOptimize(myhtml_tree_get_document(tree));
    myhtml_tree_destroy(tree);
    myhtml_destroy(library);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

void BM_Adapter(benchmark::State& state) {
  const std::string& page = paper();
  for (auto _ : state) {
    auto result = html::parse(
        page, [](const html::Token&) { return support::Status(); },
        paper::treeBuilderLimits);
    benchmark::DoNotOptimize(result.tree.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

void BM_Parse(benchmark::State& state) {
  const std::string& page = paper();
  size_t references = 0;
  for (auto _ : state) {
    // Production's form: the tree takes over the bytes. The copy is part of
    // each iteration, as reading the download is part of each run.
    auto result = paper::Parse(std::string(page));
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    references = result->References.size();
  }
  state.counters["bytes"] = static_cast<double>(page.size());
  state.counters["references"] = static_cast<double>(references);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

// The paper parsed once, for the stages after Parse.
const paper::Document& document() {
  static const paper::Document parsed = [] {
    auto result = paper::Parse(paper());
    if (!result) std::abort();
    return std::move(result).value();
  }();
  return parsed;
}

void BM_SectionStrings(benchmark::State& state) {
  const paper::Document& d = document();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (std::string_view name : paper::sectionNames) {
      const paper::Node* section = d.nodes.find(name)->second;
      std::string html = paper::inner(section);
      std::string text = paper::plain(section);
      bytes += html.size() + text.size();
      benchmark::DoNotOptimize(html.data());
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_MarkdownRender(benchmark::State& state) {
  const paper::Document& d = document();
  for (auto _ : state) {
    auto reading = vesk::read::Read(&d, "full", "");
    if (!reading) {
      state.SkipWithError(reading.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(reading->size());
  }
}

void BM_JsonWrite(benchmark::State& state) {
  auto reading = vesk::read::Read(&document(), "full", "");
  if (!reading) {
    state.SkipWithError(reading.error().c_str());
    return;
  }
  const support::Value value(std::move(reading).value());
  size_t size = 0;
  for (auto _ : state) {
    // As output prints it: the text in pieces, each handed on and dropped.
    size = 0;
    bool written = false;
    support::Status status = support::json::writeOutput(
        value,
        [&size](std::string_view piece) {
          benchmark::DoNotOptimize(piece.data());
          size += piece.size();
          return true;
        },
        written);
    if (!status) {
      state.SkipWithError(status.error().c_str());
      return;
    }
  }
  state.counters["bytes"] = static_cast<double>(size);
}

BENCHMARK(BM_Library)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Adapter)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SectionStrings)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MarkdownRender)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
