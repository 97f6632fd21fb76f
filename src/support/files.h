// Guarded reads of local files and of standard input, each whole and within
// the size limit (support::sizeLimit, 32 MiB inclusive). Both programs read
// their paper files through these; vesk also its configuration and uploads.
#pragma once

#include <string>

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

}  // namespace support
