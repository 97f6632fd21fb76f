/*
 * Turns a stream of framed JSON-RPC messages into diagnostics and quick fixes for open documents.
 * Reader cuts the input into frames, and Server::run takes them one at a time: handle decodes a
 * body and passes it to request when it has an id, else to notification. Edits change the texts in
 * documents_, and changed then publishes at once or puts the document in pending_ for run to
 * publish later. Problems are cached per document until its next change, so publish and
 * codeActions share one check. The editor must send initialize first, since document notifications
 * count only in the Running state, and shutdown before exit for a status of 0.
 */
#include "local/lsp.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "local/lsp_fixes.h"
#include "local/lsp_text.h"
#include "local/lsp_verdict.h"
#include "support/json.h"
#include "support/memory.h"
#include "support/text.h"
#include "support/value.h"

namespace local::lsp {
namespace {

using support::Decoded;
using support::List;
using support::Map;
using support::Value;
using Clock = std::chrono::steady_clock;

// The longest message read; a longer one is answered with an error and its
// body skipped unread.
constexpr std::size_t maxMessageBytes = std::size_t{64} << 20;
// The longest header section.
constexpr std::size_t maxHeaderBytes = 8192;
// A document from this size on is checked once the editor has sent nothing
// for quietPeriod, and at the latest longestWait after its first unchecked
// change.
constexpr std::size_t largeDocumentBytes = std::size_t{1} << 20;
// Run passes this to Input::readable as the time it waits for more input before it checks the
// pending documents.
constexpr int quietPeriodMilliseconds = 200;
// Measured from the oldest entry of pending_, so an editor that keeps sending cannot put off the
// check without end.
constexpr auto longestWait = std::chrono::seconds(2);
// The most bytes the edits of one change may scan and move in a document
// (each edit costs about the document's length), and the longest document
// edits may build. Beyond either, the document is out of step.
constexpr std::uint64_t editBudgetBytes = std::uint64_t{4} << 30;
constexpr std::size_t maxDocumentBytes = maxMessageBytes;

constexpr std::string_view outOfStep = "document out of step with the editor; close and reopen it";

// The error codes of JSON-RPC and of the protocol.
constexpr int parseError = -32700;
// Also the answer to an oversized message, an unusable id, a second initialize and a request after
// shutdown.
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;
constexpr int serverNotInitialized = -32002;

// One framed message, or what went wrong with the frame.
struct Frame {
  enum class Kind { Message, Malformed, TooLarge, End };
  // End is the default, so the bare "return {}" in Reader::next means that the input ended or
  // failed, even in the middle of a message.
  Kind kind = Kind::End;
  std::string body;
};

// The messages of the input: header lines "Name: value" ending in CRLF
// (a lone LF is taken too) up to an empty line, of which Content-Length is
// required, then that many bytes.
class Reader {
 public:
  explicit Reader(Input& in) : in_(in) {}

  // Whether bytes that came in are waiting to be read as messages.
  bool buffered() const { return pos_ < buffer_.size(); }

  // Collects header lines in buffer_ until an empty line, then takes the body from what is left
  // there and from the input. Positions are kept as indexes because fill may move the buffer's
  // storage.
  Frame next() {
    // The rest of an oversized body must go first, or its bytes would be taken for header lines.
    if (skip_ > 0 && !discard()) return {};
    // From here pos_ is 0, so the buffer's size and lineStart count from the start of this header
    // section and can be compared with maxHeaderBytes directly.
    compact();
    std::optional<std::size_t> length;
    bool malformed = false;
    bool sawHeader = false;
    std::size_t lineStart = 0;
    for (;;) {
      const std::size_t lf = buffer_.find('\n', lineStart);
      if (lf == std::string::npos) {
        if (buffer_.size() > maxHeaderBytes) {
          // With no line end in sight there is no point to resume from, so all that is buffered is
          // dropped.
          pos_ = buffer_.size();
          return {Frame::Kind::Malformed, {}};
        }
        if (!fill()) return {};
        continue;
      }
      std::string_view line(buffer_.data() + lineStart, lf - lineStart);
      lineStart = lf + 1;
      if (lineStart > maxHeaderBytes) {
        // The line that crosses the limit is dropped too, and reading resumes after it.
        pos_ = lineStart;
        return {Frame::Kind::Malformed, {}};
      }
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty()) {
        if (sawHeader) break;
        continue;  // blank lines between messages
      }
      sawHeader = true;
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) {
        // The lines up to the empty one are still consumed, so the whole header section is gone
        // before the error is reported.
        malformed = true;
        continue;
      }
      // Other headers, such as Content-Type, are ignored.
      if (!support::equalsIgnoreASCIICase(trim(line.substr(0, colon)), "Content-Length")) continue;
      std::optional<std::size_t> value = count(trim(line.substr(colon + 1)));
      // A repeated Content-Length is accepted when it agrees: 20 and 20 pass, 20 and 30 make the
      // header malformed. An unreadable count resets length, but malformed stays set.
      if (!value || (length && *length != *value)) malformed = true;
      length = value;
    }
    pos_ = lineStart;
    if (malformed || !length) return {Frame::Kind::Malformed, {}};
    if (*length > maxMessageBytes) {
      // Nothing is skipped yet: the caller can answer the error first, and the following call of
      // next discards the body.
      skip_ = *length;
      return {Frame::Kind::TooLarge, {}};
    }
    Frame frame{Frame::Kind::Message, {}};
    // The buffer may hold less than the body, or the body and the next messages. Taking the
    // smaller amount leaves later messages in place for the next call.
    std::size_t have = std::min(buffer_.size() - pos_, *length);
    frame.body.assign(buffer_, pos_, have);
    pos_ += have;
    if (have < *length) {
      frame.body.resize(*length);
      while (have < *length) {
        // The remainder goes straight into the body without passing through buffer_. For a body of
        // 100000 bytes after a 26-byte header, a full first chunk of 65536 bytes gives 65510 of
        // them, and the other 34490 are read here.
        const std::size_t got = in_.read(frame.body.data() + have, *length - have);
        if (got == 0) return {};
        have += got;
      }
    }
    return frame;
  }

 private:
  static std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
  }

  // A decimal count; anything else is nothing. A count past the message
  // limit stays past it.
  static std::optional<std::size_t> count(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t value = 0;
    for (char c : text) {
      if (!support::isDigit(c)) return std::nullopt;
      // Capping at each digit keeps a long run of digits from overflowing the product.
      value = std::min(value * 10 + static_cast<std::size_t>(c - '0'), 2 * maxMessageBytes);
    }
    return value;
  }

  // Drops what was read, and the storage of a buffer that once held much.
  void compact() {
    if (pos_ == 0) return;
    if (buffer_.capacity() > (std::size_t{1} << 20)) {
      // Erasing would keep the large capacity, so the unread rest is copied into a new string and
      // the old storage is freed by the swap.
      std::string(buffer_, pos_).swap(buffer_);
    } else {
      buffer_.erase(0, pos_);
    }
    pos_ = 0;
  }

  // Appends what one read gives; false at the end of the input or when
  // reading it fails.
  bool fill() {
    constexpr std::size_t chunk = 65536;
    const std::size_t old = buffer_.size();
    buffer_.resize(old + chunk);
    const std::size_t got = in_.read(buffer_.data() + old, chunk);
    // Cuts the buffer back to the bytes that really came in; otherwise the unused part of the
    // chunk would be parsed as input.
    buffer_.resize(old + got);
    return got > 0;
  }

  // Skips the body of a message that is too long to read.
  bool discard() {
    // Part of the body may already be buffered behind the header, so that part is dropped before
    // anything is read from the input.
    const std::size_t taken = std::min(buffer_.size() - pos_, skip_);
    pos_ += taken;
    skip_ -= taken;
    char scratch[65536];
    while (skip_ > 0) {
      const std::size_t got = in_.read(scratch, std::min(sizeof scratch, skip_));
      if (got == 0) return false;
      skip_ -= got;
    }
    return true;
  }

  Input& in_;
  // Bytes before pos_ have been consumed, and those from pos_ on are still to be parsed. Compact
  // drops the first part at the start of a message.
  std::string buffer_;
  std::size_t pos_ = 0;
  // Bytes of an oversized body still to be dropped; not zero only between the TooLarge frame and
  // the end of discard.
  std::size_t skip_ = 0;
};

// Reading the parameters of a message.
std::optional<Decoded> member(const std::optional<Decoded>& value, std::string_view name) {
  // Passing nothing through as nothing lets callers chain lookups and test just the final result,
  // as initialize does three levels deep.
  if (!value || value->kind() != Decoded::Kind::Object) return std::nullopt;
  return value->member(name);
}

std::optional<std::string_view> stringOf(const std::optional<Decoded>& value) {
  if (!value || value->kind() != Decoded::Kind::String) return std::nullopt;
  return value->bytes();
}

// A non-negative integer; a very large one is kept as a large count, which
// positions clamp.
std::optional<std::size_t> countOf(const std::optional<Decoded>& value) {
  if (!value || value->kind() != Decoded::Kind::Number) return std::nullopt;
  std::string_view text = value->bytes();
  if (text.empty()) return std::nullopt;
  std::size_t result = 0;
  for (char c : text) {
    // The number is checked as text, so "-1", "1.5" and "1e3" all give nothing.
    if (!support::isDigit(c)) return std::nullopt;
    // The cap of 2 to the 40th leaves room for another multiplication by ten in 64 bits, however
    // many digits follow.
    result = std::min(result * 10 + static_cast<std::size_t>(c - '0'), std::size_t{1} << 40);
  }
  return result;
}

std::optional<Position> positionOf(const std::optional<Decoded>& value) {
  auto line = countOf(member(value, "line"));
  auto character = countOf(member(value, "character"));
  if (!line || !character) return std::nullopt;
  return Position{*line, *character};
}

// As the editor sent it: start may lie after end, so change and codeActions swap the offsets they
// get from it.
struct Range {
  Position start;
  Position end;
};

std::optional<Range> rangeOf(const std::optional<Decoded>& value) {
  auto start = positionOf(member(value, "start"));
  auto end = positionOf(member(value, "end"));
  if (!start || !end) return std::nullopt;
  return Range{*start, *end};
}

// An id or version as the editor wrote it.
std::optional<Value> scalarOf(const Decoded& value) {
  switch (value.kind()) {
    case Decoded::Kind::Number: return Value(support::Number{std::string(value.bytes())});
    case Decoded::Kind::String: return Value(std::string(value.bytes()));
    case Decoded::Kind::Null: return Value(nullptr);
    // For another kind, handle refuses the request, while open and change fall back to a default
    // Value as the version.
    default: return std::nullopt;
  }
}

Value positionValue(const Position& position) {
  Map map;
  map["line"] = Value(static_cast<std::int64_t>(position.line));
  map["character"] = Value(static_cast<std::int64_t>(position.character));
  return map;
}

Value rangeValue(const Position& start, const Position& end) {
  Map map;
  map["start"] = positionValue(start);
  map["end"] = positionValue(end);
  return map;
}

// The positions of a set of byte offsets, looked up by offset.
class Positions {
 public:
  // Sorting and removing duplicates lets one call of positionsOf convert the whole set, with each
  // result at the index of its offset. From 9, 4, 9 come the offsets 4, 9, and at(9) reads index
  // 1.
  Positions(std::string_view text, std::vector<std::size_t> offsets, Encoding encoding)
      : offsets_(std::move(offsets)) {
    std::sort(offsets_.begin(), offsets_.end());
    offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
    positions_ = positionsOf(text, offsets_, encoding);
  }
  // The offset must be one of those given to the constructor. For another one the search lands on
  // the next larger offset and gives its position, or a default position past the last.
  Position at(std::size_t offset) const {
    auto found = std::lower_bound(offsets_.begin(), offsets_.end(), offset);
    return found == offsets_.end() ? Position{} : positions_[static_cast<std::size_t>(found - offsets_.begin())];
  }

 private:
  std::vector<std::size_t> offsets_;
  std::vector<Position> positions_;
};

Value diagnostic(const Problem& problem, const Positions& positions) {
  Map map;
  // A problem without a place is shown at the default position, and its offsets are not looked up,
  // since publish leaves them out of the set.
  const Position start = problem.placed ? positions.at(problem.start) : Position{};
  const Position end = problem.placed ? positions.at(problem.end) : Position{};
  map["range"] = rangeValue(start, end);
  map["severity"] = Value(static_cast<std::int64_t>(problem.severity));
  if (!problem.rule.empty()) map["code"] = problem.rule;
  map["source"] = "vesk-local";
  map["message"] = problem.hint.empty() ? problem.message : problem.message + "\n" + problem.hint;
  return map;
}

// Version is sent back with the diagnostics so that the editor can tell which text they belong to.
// Problems must be reset whenever text changes, which changed does.
struct Document {
  std::string text;
  Value version;
  bool outOfStep = false;
  // The problems of the text, once checked since the last change.
  std::optional<std::vector<Problem>> problems;
};

class Server {
 public:
  Server(Input& in, frame::Stream& out) : in_(in), reader_(in), out_(out) {}

  // Each turn handles one message or publishes the pending documents. Returns 1 after a failed
  // write, and at the end of the input unless shutdown came before; otherwise the exit
  // notification sets the status.
  int run() {
    for (;;) {
      if (failed_) return 1;
      if (!pending_.empty()) {
        const bool overdue = Clock::now() - firstPending() > longestWait;
        // Buffered bytes are asked about first because the descriptor cannot show them: a message
        // already in the Reader would otherwise look like a quiet editor. When nothing is
        // buffered, readable waits up to the quiet period.
        if (overdue || (!reader_.buffered() && !in_.readable(quietPeriodMilliseconds))) {
          publishPending();
          // Starts the turn again so that a write that failed while publishing ends the loop
          // before another blocking read.
          continue;
        }
      }
      Frame frame = reader_.next();
      switch (frame.kind) {
        case Frame::Kind::End: return state_ == State::ShuttingDown ? 0 : 1;
        // The id of a message that could not be read is unknown, so the error goes out with a
        // default Value as id.
        case Frame::Kind::Malformed: answerError(Value(), parseError, "malformed message header"); break;
        case Frame::Kind::TooLarge: answerError(Value(), invalidRequest, "message exceeds 64 MiB"); break;
        case Frame::Kind::Message: handle(std::move(frame.body)); break;
      }
      if (exitStatus_) return *exitStatus_;
    }
  }

 private:
  enum class State { Starting, Running, ShuttingDown };

  // Content-Length counts the encoded bytes, so the body is encoded before the header is built.
  // After one failed write nothing more is written, and run returns 1 on its next turn.
  void send(const Value& message) {
    const std::string body = support::json::encodeCompact(message);
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed += body;
    if (!failed_ && !out_.write(framed)) failed_ = true;
  }

  void answer(const Value& id, Value result) {
    Map message;
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    message["result"] = std::move(result);
    send(message);
  }

  void answerError(const Value& id, int code, std::string text) {
    Map error;
    error["code"] = Value(code);
    error["message"] = std::move(text);
    Map message;
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    message["error"] = std::move(error);
    send(message);
  }

  // Validates the envelope before anything acts on it. The id is read first so that later errors
  // can carry it.
  void handle(std::string body) {
    auto decoded = support::json::decode(std::move(body));
    if (!decoded) {
      answerError(Value(), parseError, "message is not a JSON object");
      return;
    }
    const Decoded& message = *decoded;
    std::optional<Value> id;
    // A null id still counts as present, so such a message is treated as a request and gets an
    // answer.
    if (auto given = message.member("id")) {
      id = scalarOf(*given);
      if (!id) {
        answerError(Value(), invalidRequest, "invalid request id");
        return;
      }
    }
    auto version = message.member("jsonrpc");
    auto method = message.member("method");
    if (!version || !version->isString("2.0") || (method && method->kind() != Decoded::Kind::String)) {
      answerError(id ? *id : Value(), invalidRequest, "not a JSON-RPC 2.0 message");
      return;
    }
    if (!method) {
      // A response: the server sends no requests.
      if (!id) answerError(Value(), invalidRequest, "message without a method");
      return;
    }
    const std::string_view name = method->bytes();
    const std::optional<Decoded> params = message.member("params");
    if (id) {
      // Brings the diagnostics of large documents out before the answer. Notifications do not do
      // this, so a burst of edits to a large document still ends in one check.
      publishPending();
      request(*id, name, params);
    } else {
      notification(name, params);
    }
  }

  // The order of the tests sets the life cycle: after shutdown every request is refused,
  // initialize works once, and the others need it to have come before.
  void request(const Value& id, std::string_view name, const std::optional<Decoded>& params) {
    if (state_ == State::ShuttingDown) return answerError(id, invalidRequest, "server is shutting down");
    if (name == "initialize") {
      if (state_ != State::Starting) return answerError(id, invalidRequest, "server is already initialized");
      state_ = State::Running;
      return answer(id, initialize(params));
    }
    if (state_ == State::Starting) return answerError(id, serverNotInitialized, "server is not initialized");
    if (name == "shutdown") {
      state_ = State::ShuttingDown;
      return answer(id, Value());
    }
    if (name == "textDocument/codeAction") return codeActions(id, params);
    answerError(id, methodNotFound, "method not found: " + std::string(name));
  }

  void notification(std::string_view name, const std::optional<Decoded>& params) {
    // Exit is taken in any state, and it gives status 0 only after shutdown. Errors in
    // notifications get no answer, since there is no id to answer to.
    if (name == "exit") {
      exitStatus_ = state_ == State::ShuttingDown ? 0 : 1;
      return;
    }
    if (state_ != State::Running) return;
    if (name == "textDocument/didOpen") return open(params);
    if (name == "textDocument/didChange") return change(params);
    if (name == "textDocument/didClose") return close(params);
    // initialized, didSave ($/ notifications and any other) need nothing.
  }

  // Picks the first encoding in the editor's list that is known here, so the editor's order
  // decides: from "x", "utf-8", "utf-16" it takes utf-8. Without a usable list it is utf-16.
  Value initialize(const std::optional<Decoded>& params) {
    auto offered = member(member(member(params, "capabilities"), "general"), "positionEncodings");
    std::string_view chosen = "utf-16";
    if (offered && offered->kind() == Decoded::Kind::Array) {
      for (const Decoded& name : offered->elements()) {
        if (name.isString("utf-8") || name.isString("utf-16") || name.isString("utf-32")) {
          chosen = name.bytes();
          break;
        }
      }
    }
    // The encoding kept here and the name reported below must come from the same choice, or both
    // sides would count characters differently and edits would land in the wrong place.
    encoding_ = chosen == "utf-8" ? Encoding::Utf8 : chosen == "utf-32" ? Encoding::Utf32 : Encoding::Utf16;
    Map sync;
    sync["openClose"] = true;
    sync["change"] = Value(2);  // incremental; a change without a range replaces the whole text
    Map codeAction;
    codeAction["codeActionKinds"] = List{Value("quickfix")};
    Map capabilities;
    capabilities["positionEncoding"] = std::string(chosen);
    capabilities["textDocumentSync"] = std::move(sync);
    capabilities["codeActionProvider"] = std::move(codeAction);
    Map info;
    info["name"] = "vesk-local";
    info["version"] = VESK_VERSION;
    Map result;
    result["capabilities"] = std::move(capabilities);
    result["serverInfo"] = std::move(info);
    return result;
  }

  // Replaces whatever was stored under the same URI, including its cached problems and its
  // out-of-step mark, which is how reopening brings a lost document back.
  void open(const std::optional<Decoded>& params) {
    auto item = member(params, "textDocument");
    auto uri = stringOf(member(item, "uri"));
    auto text = stringOf(member(item, "text"));
    if (!uri || !text) return;
    Document document;
    document.text = std::string(*text);
    if (auto version = member(item, "version")) document.version = scalarOf(*version).value_or(Value());
    documents_[std::string(*uri)] = std::move(document);
    changed(std::string(*uri));
  }

  // Applies the edits in order, each to the text the previous one left. After "x" is inserted at
  // the start of "abc", character 1 in the next edit means the "a". That is why positions are
  // converted inside the loop and not beforehand.
  void change(const std::optional<Decoded>& params) {
    auto item = member(params, "textDocument");
    auto uri = stringOf(member(item, "uri"));
    auto changes = member(params, "contentChanges");
    if (!uri || !changes || changes->kind() != Decoded::Kind::Array) return;
    auto found = documents_.find(*uri);
    if (found == documents_.end()) return;
    Document& document = found->second;
    if (auto version = member(item, "version")) document.version = scalarOf(*version).value_or(Value());
    std::uint64_t spent = 0;
    for (const Decoded& edit : changes->elements()) {
      // Once step is lost, later edits have no text to apply to, but the version above is still
      // updated and the message published again.
      if (document.outOfStep) break;
      auto text = stringOf(edit.member("text"));
      auto range = edit.member("range");
      // Charges the whole document for each edit, however small. With a document of 50 MiB, 81
      // tiny edits cost about 4050 MiB and pass, and the 82nd goes over 4 GiB.
      spent += document.text.size() + (text ? text->size() : 0);
      // One unusable edit spoils the document, because skipping it would shift the meaning of all
      // positions that follow.
      if (!text || (range && !rangeOf(range)) || spent > editBudgetBytes) {
        loseStep(document);
        break;
      }
      if (!range) {
        document.text.assign(*text);
        continue;
      }
      const Range r = *rangeOf(range);
      std::size_t start = offsetOf(document.text, r.start, encoding_);
      std::size_t end = offsetOf(document.text, r.end, encoding_);
      if (end < start) std::swap(start, end);
      // Tests the size the text would have, before it is changed: 2 MiB put into 63 MiB would give
      // 65 MiB and is refused.
      if (document.text.size() - (end - start) + text->size() > maxDocumentBytes) {
        loseStep(document);
        break;
      }
      document.text.replace(start, end - start, *text);
    }
    // Runs after a lost step too, so that the out-of-step message reaches the editor.
    changed(found->first);
  }

  // A document whose text the server can no longer follow: it says so
  // until it is opened again.
  static void loseStep(Document& document) {
    document.outOfStep = true;
    // The swap frees the storage, which clear would keep. The empty text also counts as small, so
    // changed publishes the message at once.
    std::string().swap(document.text);
  }

  void close(const std::optional<Decoded>& params) {
    auto uri = stringOf(member(member(params, "textDocument"), "uri"));
    if (!uri) return;
    auto found = documents_.find(*uri);
    if (found == documents_.end()) return;
    // The size and the key are taken from the entry while it exists; erasing it below invalidates
    // found.
    const bool large = found->second.text.size() >= largeDocumentBytes;
    pending_.erase(found->first);
    Map cleared;
    cleared["uri"] = found->first;
    // An empty list makes the editor remove the problems it still shows for this document.
    cleared["diagnostics"] = List();
    documents_.erase(found);
    // The allocator keeps freed memory for reuse; a large text goes back.
    if (large) support::memory::releaseFreeMemory();
    notify("textDocument/publishDiagnostics", std::move(cleared));
  }

  void notify(std::string_view method, Map params) {
    Map message;
    message["jsonrpc"] = "2.0";
    message["method"] = std::string(method);
    message["params"] = std::move(params);
    send(message);
  }

  // A change of a small document is answered at once, of a large one once
  // the editor pauses.
  void changed(const std::string& uri) {
    // The document must be in documents_, as at throws otherwise; open has just stored it and
    // change has just found it.
    Document& document = documents_.at(uri);
    document.problems.reset();
    if (document.text.size() < largeDocumentBytes) {
      // A document that was large and has shrunk may still be waiting; without this it would be
      // published a second time.
      pending_.erase(uri);
      return publish(uri, document);
    }
    // Does nothing when the document is already waiting, so the time stays that of the first
    // unchecked change and longestWait holds.
    pending_.try_emplace(uri, Clock::now());
  }

  Clock::time_point firstPending() const {
    Clock::time_point first = Clock::time_point::max();
    for (const auto& [uri, since] : pending_) first = std::min(first, since);
    return first;
  }

  void publishPending() {
    std::map<std::string, Clock::time_point, std::less<>> pending;
    pending.swap(pending_);
    for (const auto& [uri, since] : pending) {
      auto found = documents_.find(uri);
      if (found != documents_.end()) publish(uri, found->second);
    }
  }

  static const std::vector<Problem>& problemsOf(Document& document) {
    // Checks the text on first use and keeps the result, so a codeAction request after publishing
    // costs no second check. The reference is valid until the document is changed, reopened or
    // closed.
    if (!document.problems) {
      if (document.outOfStep) {
        Problem problem;
        problem.message = std::string(outOfStep);
        document.problems = std::vector<Problem>{std::move(problem)};
      } else {
        // The qualifier is needed: the member function of the same name hides the one in the
        // namespace.
        document.problems = lsp::problemsOf(document.text);
      }
    }
    return *document.problems;
  }

  void publish(const std::string& uri, Document& document) {
    const std::vector<Problem>& problems = problemsOf(document);
    // The offsets are gathered first so that the text is converted once for all problems, not once
    // for each.
    std::vector<std::size_t> offsets;
    for (const Problem& problem : problems) {
      if (!problem.placed) continue;
      offsets.push_back(problem.start);
      offsets.push_back(problem.end);
    }
    const Positions positions(document.text, std::move(offsets), encoding_);
    List diagnostics;
    for (const Problem& problem : problems) diagnostics.push_back(diagnostic(problem, positions));
    Map params;
    params["uri"] = uri;
    if (!document.version.is<std::nullptr_t>()) params["version"] = document.version;
    params["diagnostics"] = std::move(diagnostics);
    notify("textDocument/publishDiagnostics", std::move(params));
  }

  // Bad parameters are an error, but a document that is not open gives an empty list. The fixes
  // are found first and turned into JSON after, because the positions of all their offsets are
  // computed together.
  void codeActions(const Value& id, const std::optional<Decoded>& params) {
    auto uri = stringOf(member(member(params, "textDocument"), "uri"));
    auto range = rangeOf(member(params, "range"));
    if (!uri || !range) return answerError(id, invalidParams, "codeAction needs textDocument.uri and range");
    auto found = documents_.find(*uri);
    if (found == documents_.end()) return answer(id, List());
    Document& document = found->second;
    const std::vector<Problem>& problems = problemsOf(document);
    std::size_t from = offsetOf(document.text, range->start, encoding_);
    std::size_t to = offsetOf(document.text, range->end, encoding_);
    if (to < from) std::swap(from, to);
    std::vector<std::pair<const Problem*, Fix>> fixes;
    std::vector<std::size_t> offsets;
    for (const Problem& problem : problems) {
      // An unplaced problem counts as lying at offset 0, but fixOf finds no tag for it, so it
      // yields no action.
      const std::size_t start = problem.placed ? problem.start : 0;
      const std::size_t end = problem.placed ? problem.end : 0;
      // Both ends count as inside, so a bare cursor right after a problem still gets its fix: with
      // from and to at 5, a problem from 2 to 5 is kept.
      if (start > to || end < from) continue;
      std::optional<Fix> fix = fixOf(problem, document.text);
      if (!fix) continue;
      // Positions needs the problem's own offsets as well as the fix's, since each action repeats
      // the diagnostic it solves.
      offsets.insert(offsets.end(), {start, end, fix->start, fix->end});
      // The pointer leads into the document's cached problems, which stay unchanged until the
      // answer is sent.
      fixes.emplace_back(&problem, std::move(*fix));
    }
    const Positions positions(document.text, std::move(offsets), encoding_);
    List actions;
    for (auto& [problem, fix] : fixes) {
      Map edit;
      edit["range"] = rangeValue(positions.at(fix.start), positions.at(fix.end));
      edit["newText"] = std::move(fix.newText);
      Map changes;
      changes[found->first] = List{Value(std::move(edit))};
      Map workspaceEdit;
      workspaceEdit["changes"] = std::move(changes);
      Map action;
      action["title"] = std::move(fix.title);
      action["kind"] = "quickfix";
      action["isPreferred"] = true;
      action["diagnostics"] = List{diagnostic(*problem, positions)};
      action["edit"] = std::move(workspaceEdit);
      actions.emplace_back(std::move(action));
    }
    answer(id, std::move(actions));
  }

  Input& in_;
  // Reads from the same input as in_, so all reading must go through it; run uses in_ itself just
  // to wait.
  Reader reader_;
  frame::Stream& out_;
  State state_ = State::Starting;
  // Set by initialize and used for each conversion between positions and offsets. Changing it
  // later would make it disagree with what the editor was told.
  Encoding encoding_ = Encoding::Utf16;
  // The transparent comparison lets find take a string_view without building a string.
  std::map<std::string, Document, std::less<>> documents_;
  // The large documents changed since they were last checked, with the time
  // of the first such change.
  std::map<std::string, Clock::time_point, std::less<>> pending_;
  std::optional<int> exitStatus_;
  bool failed_ = false;
};

}  // namespace

std::size_t DescriptorInput::read(char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, data, size);
    if (got < 0 && errno == EINTR) continue;
    // An error becomes 0, the same as the end of the input. Converted as it is, -1 would turn into
    // a huge byte count.
    return static_cast<std::size_t>(std::max<ssize_t>(got, 0));
  }
}

bool DescriptorInput::readable(int milliseconds) {
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    const int ready = poll(&p, 1, milliseconds);
    if (ready < 0 && errno == EINTR) continue;
    // Only a timeout gives false. A failed poll gives true, so the caller goes on to read and
    // learns of the failure there.
    return ready != 0;
  }
}

// The signal setting holds for the whole process and stays in place after serve returns.
int serve(Input& in, frame::Stream& out) {
  // An editor that goes away makes writes fail instead of ending the process.
  (void)signal(SIGPIPE, SIG_IGN);
  Server server(in, out);
  return server.run();
}

}  // namespace local::lsp
