// Guarded reads of local files and of standard input, each whole and within
// the size limit (support::sizeLimit, 32 MiB inclusive). Both programs read
// their paper files through these; vesk also its configuration and uploads.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace support {

// What a local file is read for: a credential file must also belong to the
// real user and be readable by nobody else.
enum class FileUse { Input, Credential };

// Reads a whole local file without following a final symbolic link and
// without blocking on a pipe, with the checks of its use. Returns its bytes
// (at most sizeLimit). Fails with "cannot open input file; verify path,
// permissions, and symlinks", "input must be a regular file, not a symlink",
// "credential file must belong to this user and have private permissions
// (chmod 600)", "input exceeds the 32 MiB limit" or "cannot read input file".
Result<std::string> LocalBytes(const std::string& path, FileUse use);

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
