// Constants this client shares with the paper service.
#pragma once

#include <cstdint>
#include <string_view>

namespace support {

// 32 MiB, inclusive: the largest local file, request body, response body or
// paper.
inline constexpr std::int64_t sizeLimit = 33554432;

// The path under which the service publishes papers; a published paper's
// file is this prefix and its flat file name.
inline constexpr std::string_view publishedPrefix = "/vesk/";

// Whole-text match of a published paper's file name: six digits, "-", three
// or more digits, "-", six lower-case hexadecimal digits (the start of the
// SHA-256 digest of its bytes), ".html".
bool isPaperFilename(std::string_view text);

// Whole-text match of a published attachment's file name: six digits, "-",
// three or more digits, "-", two or more digits, "-", six lower-case
// hexadecimal digits (the start of the SHA-256 digest of its bytes), then
// nothing or an extension: "." and one or more bytes that are neither "/",
// backslash, a control (U+0000 to U+001F) nor U+007F.
bool isAttachmentFilename(std::string_view text);

// The kinds of published file, whose names differ in their fields.
enum class PublishedFile { Paper, Attachment };

// The six characters of a published file's name that stand for the first
// six hexadecimal digits of the SHA-256 digest of its bytes: in a paper's
// name those after the second "-", in an attachment's name those after the
// third. Shorter when the name holds fewer; "" when it lacks the "-".
std::string_view nameDigest(std::string_view name, PublishedFile kind);

}  // namespace support
