// Guarded reads of local files and of standard input, each whole and within
// the size limit (support::sizeLimit, 32 MiB inclusive). Both programs read
// their paper files through these; vesk also its configuration and uploads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace support {

// What a local file is read for: a credential file must also belong to the
// real user and be readable by nobody else; a paper a person names may also
// be a named pipe (as a shell's process substitution gives, through its
// /dev/fd link), read as standard input is, and a refusal says what the path
// is instead.
enum class FileUse { Input, Credential, Paper };

// Reads a whole local file without following a final symbolic link and
// without blocking on a pipe, with the checks of its use. Returns its bytes
// (at most sizeLimit). Fails with "cannot open input file; verify path,
// permissions, and symlinks", "input must be a regular file, not a symlink",
// "credential file must belong to this user and have private permissions
// (chmod 600)", "input exceeds the 32 MiB limit" or "cannot read input file";
// for FileUse::Paper, what is neither a regular file nor a named pipe fails
// with "input is a directory, not a file", "input is a device, not a file" or
// "input is a socket, not a file" instead.
Result<std::string> LocalBytes(const std::string& path, FileUse use);

// Whether path names a directory itself (a symbolic link to one is not).
bool IsDirectory(const std::string& path);

// The bounds of FilesUnder: how deep below the directory it looks, and how
// many files it lists.
inline constexpr std::size_t listingDepth = 32;
inline constexpr std::size_t listingFiles = 10000;

// The paths of the regular files whose names end in suffix in directory and
// every directory below it, sorted by path (bytewise), each as directory
// joined with the names below it by "/". Symbolic links are not followed
// (neither to files nor to directories). Fails with "cannot open input file;
// verify path, permissions, and symlinks" when a directory cannot be opened,
// "directories nest deeper than 32 levels" or "directory holds more than
// 10000 files to check".
Result<std::vector<std::string>> FilesUnder(const std::string& directory, std::string_view suffix);

// Reads standard input to its end, waiting for data as it comes. Returns its
// bytes (at most sizeLimit). Fails with "input exceeds the 32 MiB limit" or
// "cannot read input file".
Result<std::string> StandardInputBytes();

// Writes of local files (file_write.cpp), each whole or not at all.

// Creates the file at path, which must not exist yet (not even as a
// symbolic link), with mode 0644 less the umask, and writes bytes to it.
// Fails with "output file already exists", "cannot create output file" or
// "cannot write output file"; a file left half-written is removed.
Status CreateNewFile(const std::string& path, std::string_view bytes);

// Replaces the file at path with bytes at once: they are written to a new
// temporary file in the same folder, flushed to the disk and renamed over
// path, so that a reader sees the old file or the new one, never a part. An
// existing file keeps its permission bits; a new one gets 0644 less the
// umask. Fails with "output must be a regular file, not a symlink", "cannot
// create output file" or "cannot write output file", leaving path as it was.
Status ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace support
