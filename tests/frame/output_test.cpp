/*
 * Prints values with output, and runs a small program with frame::Run, into streams that count
 * calls, fail or throw, then compares what arrived. A value refused before writing must leave the
 * stream untouched, while a failed write is reported as such. A small result goes out in one write
 * and a long one in a few large pieces. Exceptions that leave a stream's write are turned by Run
 * into an error object and status 1.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/json.h"

#include "frame/frame.h"
#include "common/string_stream.h"

using frame::FileStream;
using frame::output;
using testutil::StringStream;
using support::List;
using support::Map;
using support::Number;
using support::Value;

namespace {

// Counts write calls.
class CountingStream : public frame::Stream {
 public:
  bool write(std::string_view data) override {
    ++calls;
    text += data;
    return true;
  }
  int calls = 0;
  std::string text;
};

}  // namespace

TEST(frame_output, WritesTheWholeObjectInOneWrite) {
  Map service{{"z", Value(Number{"1.50"})}, {"a", Value(Number{"1e3"})}};
  // The html text ends in the three UTF-8 bytes of U+2028, which must come out escaped, while
  // angle brackets and ampersands stay as they are.
  Map result{{"valid", Value(false)},
             {"html", Value("<p>&amp;</p>\xE2\x80\xA8")},
             {"service", Value(std::move(service))},
             {"count", Value(std::int64_t{3})},
             {"list", Value(List{})}};
  CountingStream out;
  ASSERT_TRUE(output(out, Value(std::move(result))).ok());
  EXPECT_EQ(out.calls, 1);
  EXPECT_EQ(out.text,
            "{\n"
            "  \"count\": 3,\n"
            "  \"html\": \"<p>&amp;</p>\\u2028\",\n"
            "  \"list\": [],\n"
            "  \"service\": {\n"
            "    \"a\": 1e3,\n"
            "    \"z\": 1.50\n"
            "  },\n"
            "  \"valid\": false\n"
            "}\n");
}

TEST(frame_output, ReportsFailedWrites) {
  StringStream failing;
  failing.failing = true;
  const frame::Printed printed = output(failing, Value(Map{{"error", Value("x")}}));
  EXPECT_FALSE(printed.ok());
  EXPECT_EQ(printed.status.error(), "cannot write output");
  EXPECT_FALSE(printed.refusedBeforeWriting);

  // /dev/full opens normally but fails each write with ENOSPC, so this reaches the error path of a
  // real descriptor.
  int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  FileStream fullStream(full);
  EXPECT_FALSE(output(fullStream, Value(Map{})).ok());
  ::close(full);

  FileStream closed(-1);
  EXPECT_FALSE(output(closed, Value(Map{})).ok());
}

TEST(frame_output, NonBlockingWritesArriveWhole) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  // Far larger than the pipe's buffer: a non-blocking write stops short
  // again and again, and the rest waits until the reader takes more.
  Map big{{"text", Value(std::string(4 << 20, 'x'))}, {"list", Value(List(100000, Value("y")))}};
  const Value value(std::move(big));
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char buffer[8192];
    for (;;) {
      // The read end is non-blocking too, so poll waits for data or the end of the stream; a read
      // that still returns -1 goes round again.
      pollfd ready{fds[0], POLLIN, 0};
      ::poll(&ready, 1, -1);
      ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      // read returns 0 only once the write end is closed, so fds[1] must be closed before the
      // join, or this thread would wait forever.
      if (n == 0) break;
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  FileStream stream(fds[1]);
  // Kept for later: a fatal assertion here would leave the test with the thread still joinable,
  // which ends the process.
  const bool ok = output(stream, value).ok();
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(received == support::json::encodeIndented(value));
}

TEST(frame_output, WritesNothingWhenEncodingFails) {
  CountingStream out;
  const frame::Printed printed = output(out, Value(Map{{"x", Value(std::nan(""))}}));
  EXPECT_FALSE(printed.ok());
  EXPECT_TRUE(printed.refusedBeforeWriting);
  EXPECT_EQ(out.calls, 0);
}

TEST(frame_output, RefusesAbsurdlyLongResultsBeforeWriting) {
  // A chain of 40,000 lists: two spaces per level on every line make 3.2 GB.
  Value deep = List{};
  // Each round moves the chain into a new outer list, so nothing is copied. Level i has an opening
  // and a closing line of about 2i spaces each, and 4i summed up to 40,000 is about 3.2 billion.
  for (int i = 0; i < 40000; ++i) {
    List outer;
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  CountingStream out;
  const frame::Printed printed = output(out, Value(Map{{"deep", std::move(deep)}}));
  EXPECT_EQ(printed.status.error(), support::json::tooLargeMessage);
  EXPECT_TRUE(printed.refusedBeforeWriting);
  EXPECT_EQ(out.calls, 0);
}

TEST(frame_output, LongResultsArriveWholeInLargePieces) {
  Map big{{"a", Value(std::string(5 << 20, 'x'))}, {"b", Value(List(300000, Value(7)))}};
  const Value value(std::move(big));
  CountingStream out;
  ASSERT_TRUE(output(out, value).ok());
  EXPECT_GT(out.calls, 1);
  // The text is about 7.3 MB: 5 MB of x and 300,000 lines of 7 bytes. Ten calls at most therefore
  // mean pieces of over 700 KB on average.
  EXPECT_LE(out.calls, 10);
  EXPECT_TRUE(out.text == support::json::encodeIndented(value));
}

namespace {

// Throws from its first write calls, then collects what it is given.
class ThrowingStream : public frame::Stream {
 public:
  explicit ThrowingStream(int throws, bool badAlloc) : throws_(throws), badAlloc_(badAlloc) {}
  bool write(std::string_view data) override {
    if (throws_ > 0) {
      --throws_;
      if (badAlloc_) throw std::bad_alloc();
      throw std::runtime_error("broken");
    }
    text += data;
    return true;
  }
  std::string text;

 private:
  int throws_;
  bool badAlloc_;
};

// A program that only prints its help and version.
const frame::Program quiet{
    .name = "quiet",
    .help = "quiet - a program of the tests\n",
    .grammar = {.options = {}, .command = [](std::string_view) -> const frame::Command* { return nullptr; }},
    .execute = [](const frame::arguments&, frame::Stream&) -> support::Result<frame::Answer> {
      return frame::Answer(Value(Map{}));
    },
};

}  // namespace

TEST(frame_output, RunEndsEscapingExceptionsWithAnErrorObject) {
  StringStream err;
  // One throw uses up the write of the version text; the error object is the next write and gets
  // through, so it is all the stream holds.
  ThrowingStream outOfMemory(1, true);
  EXPECT_EQ(frame::Run(quiet, {"--version"}, outOfMemory, err), 1);
  EXPECT_EQ(outOfMemory.text, "{\n  \"error\": \"out of memory\"\n}\n");

  ThrowingStream broken(1, false);
  EXPECT_EQ(frame::Run(quiet, {"--help"}, broken, err), 1);
  EXPECT_EQ(broken.text, "{\n  \"error\": \"internal error\"\n}\n");

  // When the error object cannot be printed either, the status is still 1.
  ThrowingStream always(2, true);
  EXPECT_EQ(frame::Run(quiet, {"--version"}, always, err), 1);
  EXPECT_EQ(always.text, "");
  // err is shared by the three runs, so this shows that none of them wrote to it.
  EXPECT_EQ(err.text, "");
}
