/*
 * Checks how local files are read and listed, using real files, links, pipes and directories in a
 * temporary directory made afresh for each test. The fixture creates that directory, offers a
 * helper that writes a file with an exact mode, and removes the tree afterwards. Most expectations
 * compare one flattened string, so a test pins down the exact message and thereby which check
 * refused the path. A derived fixture reuses the same directory handling for the listing tests.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.h"
#include "support/service.h"

using support::FileUse;
using support::LocalBytes;

namespace {

const std::string openMessage = "cannot open input file; verify path, permissions, and symlinks";
const std::string notRegular = "input must be a regular file, not a symlink";
const std::string privateMessage =
    "credential file must belong to this user and have private permissions (chmod 600)";
const std::string tooLarge = "input exceeds the 32 MiB limit";

class support_files_LocalBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vesk-files-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern must be a writable array, and the name is
    // copied to dir_ only after the call.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // remove_all deletes symbolic links without following them, so a link that points back to dir_
  // itself does no harm here.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The inner scope closes the stream, so the content is flushed before the mode changes. The
  // separate chmod sets exactly the mode asked for, which creation alone would not do because the
  // umask clears bits.
  std::string write(const std::string& name, const std::string& content, mode_t mode = 0600) {
    std::string path = dir_ + "/" + name;
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << content;
    }
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  std::string dir_;
};

// Folds a result into one string. The "ok: " prefix keeps file content apart from an error message
// with the same words.
std::string errorOf(const support::Result<std::string>& r) { return r.ok() ? "ok: " + *r : r.error(); }

}  // namespace

TEST_F(support_files_LocalBytes, ChecksPrivateModesOfCredentialFiles) {
  // A credential file may carry any owner bits, as 0700 shows, but a single group or other bit is
  // enough to refuse it, as with 0601 or 0610.
  struct Case {
    mode_t mode;
    bool credentialOk;
  } cases[] = {{0600, true}, {0400, true}, {0700, true}, {0640, false}, {0604, false},
               {0644, false}, {0660, false}, {0601, false}, {0610, false}, {0200, true}};
  for (const auto& c : cases) {
    std::string path = write("file", "content", c.mode);
    EXPECT_EQ(errorOf(LocalBytes(path, FileUse::Credential)), c.credentialOk ? "ok: content" : privateMessage) << std::oct << c.mode;
    // Plain input has no rule about group and other bits. It needs just the owner's read bit, and
    // root can read without it.
    if (::getuid() == 0 || (c.mode & 0400)) {
      EXPECT_EQ(errorOf(LocalBytes(path, FileUse::Input)), "ok: content");
    }
  }
}

TEST_F(support_files_LocalBytes, CredentialFilesMustBelongToThisUser) {
  if (::getuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  std::string path = write("file", "content");
  // The number stands for any user other than root, who runs this test. Root can still read the
  // file, so the refusal comes from the ownership check and not from a failed open.
  ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
  EXPECT_EQ(errorOf(LocalBytes(path, FileUse::Credential)), privateMessage);
  EXPECT_EQ(errorOf(LocalBytes(path, FileUse::Input)), "ok: content");
}

TEST_F(support_files_LocalBytes, RefusesWhatIsNotARegularFile) {
  std::string target = write("target", "secret");
  std::string link = dir_ + "/link";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  std::string dangling = dir_ + "/dangling";
  ASSERT_EQ(::symlink((dir_ + "/none").c_str(), dangling.c_str()), 0);
  std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would wait forever
  std::string directory = dir_ + "/sub";
  ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);

  for (FileUse use : {FileUse::Credential, FileUse::Input}) {
    EXPECT_EQ(errorOf(LocalBytes(link, use)), openMessage);
    EXPECT_EQ(errorOf(LocalBytes(dangling, use)), openMessage);
    EXPECT_EQ(errorOf(LocalBytes(dir_ + "/missing", use)), openMessage);
    EXPECT_EQ(errorOf(LocalBytes("", use)), openMessage);
    // The length of 3 carries the embedded NUL into the path. Cut at the NUL, the path would name
    // a different file, "a".
    EXPECT_EQ(errorOf(LocalBytes(std::string("a\0b", 3), use)), openMessage);
    // These paths get the type message rather than the open message, so callers can tell a wrong
    // kind of file from a missing one.
    EXPECT_EQ(errorOf(LocalBytes(fifo, use)), notRegular);
    EXPECT_EQ(errorOf(LocalBytes(directory, use)), notRegular);
    EXPECT_EQ(errorOf(LocalBytes("/dev/null", use)), notRegular);
  }
  // A paper's refusal says what the path is; the vesk uses above keep their message.
  EXPECT_EQ(errorOf(LocalBytes(directory, FileUse::Paper)), "input is a directory, not a file");
  EXPECT_EQ(errorOf(LocalBytes("/dev/null", FileUse::Paper)), "input is a device, not a file");
  EXPECT_EQ(errorOf(LocalBytes(link, FileUse::Paper)), openMessage);
  // A link in a directory component is followed; only the last component is refused.
  std::string linkedDir = dir_ + "/linked";
  // The link points to the directory that holds it, so the path below reaches the same target file
  // that was written above.
  ASSERT_EQ(::symlink(dir_.c_str(), linkedDir.c_str()), 0);
  EXPECT_EQ(errorOf(LocalBytes(linkedDir + "/target", FileUse::Credential)), "ok: secret");
}

TEST_F(support_files_LocalBytes, ReadsUpToThe32MiBLimit) {
  EXPECT_EQ(errorOf(LocalBytes(write("empty", ""), FileUse::Credential)), "ok: ");
  std::string path = write("big", "");
  // The descriptor stays open so that ftruncate can resize the file twice. It extends the file
  // with zero bytes, which avoids writing 32 MiB by hand.
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, support::sizeLimit), 0);
  auto exact = LocalBytes(path, FileUse::Input);
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->size(), static_cast<std::size_t>(support::sizeLimit));
  ASSERT_EQ(::ftruncate(fd, support::sizeLimit + 1), 0);
  ::close(fd);
  EXPECT_EQ(errorOf(LocalBytes(path, FileUse::Input)), tooLarge);
  EXPECT_EQ(errorOf(LocalBytes(path, FileUse::Credential)), tooLarge);
  ::chmod(path.c_str(), 0644);
  // The ownership check comes before the size check.
  EXPECT_EQ(errorOf(LocalBytes(path, FileUse::Credential)), privateMessage);
}

namespace {

// GoogleTest names a suite after its fixture class, so the empty subclass gives the listing tests
// a suite of their own.
class support_files_FilesUnder : public support_files_LocalBytes {};

}  // namespace

// Only z.html, b/a.html and b/c/a.html qualify. The others are a different extension, a name that
// is nothing but the suffix, a directory called d.html, and links to a file and to a directory.
TEST_F(support_files_FilesUnder, ListsMatchingFilesSortedWithoutFollowingLinks) {
  ASSERT_EQ(::mkdir((dir_ + "/b").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir_ + "/b/c").c_str(), 0700), 0);
  write("z.html", "");
  write("b/c/a.html", "");
  write("b/a.html", "");
  write("a.htm", "");
  write(".html", "");
  write("b/notes.txt", "");
  ASSERT_EQ(::mkdir((dir_ + "/d.html").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((dir_ + "/z.html").c_str(), (dir_ + "/link.html").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ + "/b").c_str(), (dir_ + "/linked").c_str()), 0);
  // The root is given with a trailing slash, yet the expected paths have a single slash after
  // dir_.
  auto listed = support::FilesUnder(dir_ + "/", ".html");
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(*listed, (std::vector<std::string>{dir_ + "/b/a.html", dir_ + "/b/c/a.html", dir_ + "/z.html"}));
  EXPECT_TRUE(support::IsDirectory(dir_ + "/b"));
  EXPECT_FALSE(support::IsDirectory(dir_ + "/linked"));
  EXPECT_FALSE(support::IsDirectory(dir_ + "/z.html"));
  EXPECT_EQ(support::FilesUnder(dir_ + "/linked", ".html").error(), openMessage);
  EXPECT_EQ(support::FilesUnder(dir_ + "/missing", ".html").error(), openMessage);
}

TEST_F(support_files_FilesUnder, BoundsDepthAndCount) {
  // deep/d/d/...: 32 levels below deep are listed, 33 are refused.
  std::string path = dir_ + "/deep";
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  // The loop makes one level more than the limit. The listing is tried when the limit is just
  // reached, and again after the loop with the extra level in place.
  for (std::size_t level = 1; level <= support::listingDepth + 1; ++level) {
    path += "/d";
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    if (level == support::listingDepth) {
      EXPECT_TRUE(support::FilesUnder(dir_ + "/deep", ".html").ok());
    }
  }
  EXPECT_EQ(support::FilesUnder(dir_ + "/deep", ".html").error(), "directories nest deeper than 32 levels");
  ASSERT_EQ(::mkdir((dir_ + "/many").c_str(), 0700), 0);
  // The "<=" writes one file more than the limit, the smallest count that must be refused.
  for (std::size_t i = 0; i <= support::listingFiles; ++i) write("many/" + std::to_string(i) + ".html", "");
  EXPECT_EQ(support::FilesUnder(dir_ + "/many", ".html").error(), "directory holds more than 10000 files to check");
}
