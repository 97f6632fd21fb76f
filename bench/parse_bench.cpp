// Reading a valid paper of about 32 MiB and 100000 elements, stage by stage,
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

#include <cstdlib>
#include <string>
#include <string_view>

#include "paper/paper.h"
#include "read/read.h"
#include "support/html.h"
#include "support/json.h"

namespace {

// A legacy paper whose argument section holds paragraphs of mixed text, each
// with an emphasis and an in-page link: three elements per paragraph.
std::string generatedPaper() {
  const std::string head =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Generated</title>\n"
      "<script id=\"paper-metadata\" type=\"application/json\">{\"type\": \"paper\", \"title\": "
      "\"Generated\", \"keywords\": [\"load\"], \"review\": {\"reviewer\": \"R\", \"result\": "
      "\"passed\", \"note\": \"n\"}}</script>\n"
      "<link rel=\"stylesheet\" href=\"240301-007-01-c0ffee.css\" "
      "data-sha256=\"c0ffee00112233445566778899aabbccddeeff00112233445566778899aabbcc\">\n"
      "</head>\n<body>\n<article>\n"
      "<section id=\"title\" data-section=\"title\"><h1>Generated</h1></section>\n"
      "<section id=\"keywords\" data-section=\"keywords\"><ul><li>load</li></ul></section>\n"
      "<section id=\"abstract\" data-section=\"abstract\"><p>Abstract.</p></section>\n"
      "<section id=\"conclusion\" data-section=\"conclusion\"><p>Conclusion.</p></section>\n"
      "<section id=\"argument\" data-section=\"argument\">\n";
  const std::string tail =
      "</section>\n<section id=\"audit\" data-section=\"audit\"><p>Audit.</p></section>\n"
      "</article>\n</body>\n</html>\n";
  const std::string words =
      "Quorum reads wait for the second-fastest replica &amp; lease holders renew early; "
      "Zeitgeber \u00fcber Uhren, \u6642\u8a08\u306e\u305a\u308c, \u0437\u0430\u0434\u0435\u0440\u0436\u043a\u0430. ";
  const size_t paragraphs = 33000;
  const size_t budget = 33554432 - head.size() - tail.size();
  const std::string open = "<p>";
  const std::string rest = " <em>drift</em> <a href=\"#title\">back</a></p>\n";
  size_t textSize = budget / paragraphs - open.size() - rest.size();
  std::string text;
  while (text.size() < textSize) text += words;
  // Cut at a character boundary.
  size_t cut = textSize;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);

  std::string page = head;
  page.reserve(33554432);
  for (size_t i = 0; i < paragraphs; ++i) page += open + text + rest;
  page += tail;
  return page;
}

const std::string& paper() {
  static const std::string page = generatedPaper();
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
    auto result = support::html::parse(
        page, [](const support::html::Token&) { return support::Status(); },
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
