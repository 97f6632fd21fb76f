#include "read/writer.h"

#include <algorithm>
#include <cstring>

#include "read/markdown.h"

namespace vesk::read {

void Writer::put(std::string_view piece) {
  if (trimLeading) {
    size_t ws;
    while ((ws = whiteSpaceAt(piece)) != 0) piece.remove_prefix(ws);
    if (piece.empty()) return;
    trimLeading = false;
  }
  if (piece.empty() || !settleIndent() || !budget().spend(piece.size())) return;
  if (indent_.empty()) {
    text.append(piece);
  } else {
    putLines(piece);
  }
}

void Writer::putLines(std::string_view piece) {
  while (!piece.empty()) {
    const void* found = std::memchr(piece.data(), '\n', piece.size());
    if (!found) {
      text.append(piece);
      return;
    }
    const size_t line = static_cast<size_t>(static_cast<const char*>(found) - piece.data()) + 1;
    text.append(piece.substr(0, line));
    piece.remove_prefix(line);
    owed_ = indent_.size();
    if (!piece.empty() && !settleIndent()) return;
  }
}

bool Writer::settleIndent() {
  if (owed_ == 0) return true;
  const size_t owed = std::min(owed_, indent_.size());
  owed_ = 0;
  if (!budget().spend(owed)) return false;
  text.append(indent_, 0, owed);
  return true;
}

void Writer::putEscaped(std::string_view piece) {
  size_t start = 0;
  for (size_t i = 0; i < piece.size(); ++i) {
    std::string_view replacement = escapes[static_cast<unsigned char>(piece[i])];
    if (replacement.empty()) continue;
    put(piece.substr(start, i - start));
    put(replacement);
    start = i + 1;
  }
  put(piece.substr(start));
}

void Writer::trimBack(std::size_t mark) {
  const size_t before = text.size();
  const size_t indent = indent_.size();
  while (text.size() > mark) {
    // A line feed of this block followed by its indentation. Every line feed
    // in the white space at the end of a block was written by the block itself
    // (inner blocks end trimmed), so the indentation after it is indent_.
    const size_t size = text.size();
    if (indent > 0 && size - mark > indent && text[size - indent - 1] == '\n' &&
        text.back() == indent_.back() &&
        std::memcmp(text.data() + size - indent, indent_.data(), indent) == 0) {
      text.resize(size - indent);
      continue;
    }
    const size_t ws = whiteSpaceBefore(std::string_view(text).substr(mark));
    if (ws == 0) break;
    text.resize(size - ws);
  }
  // A line feed owing indentation is the last byte: if anything went, it did.
  if (text.size() != before) owed_ = 0;
}

void Writer::pushIndent(std::string_view indent) {
  indentEnds_.push_back(indent_.size());
  indent_.append(indent);
}

void Writer::popIndent() {
  if (indentEnds_.empty()) return;
  indent_.resize(indentEnds_.back());
  indentEnds_.pop_back();
  owed_ = std::min(owed_, indent_.size());
}

}  // namespace vesk::read
