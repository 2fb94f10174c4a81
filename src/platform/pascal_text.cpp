#include "platform/pascal_text.h"

#include <algorithm>
#include <utility>

namespace velgate {

namespace {

// The part of a text of `length` characters that `index` and `count` cover, as
// a start offset and a length; computed without overflow for any int values.
struct Range {
  std::size_t start = 0, length = 0;
};

Range clampedRange(std::size_t length, int index, int count) {
  if (count <= 0 || index > static_cast<long long>(length)) return {};
  const std::size_t start = index < 1 ? 0 : static_cast<std::size_t>(index - 1);
  return {start, std::min(static_cast<std::size_t>(count), length - start)};
}

}  // namespace

std::string pascalCopy(std::string_view s, int index, int count) {
  const Range r = clampedRange(s.size(), index, count);
  return std::string(s.substr(r.start, r.length));
}

int pascalPos(std::string_view sub, std::string_view s) noexcept {
  if (sub.empty()) return 0;
  const std::size_t at = s.find(sub);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void pascalDelete(std::string& s, int index, int count) {
  if (index < 1) return;
  const Range r = clampedRange(s.size(), index, count);
  s.erase(r.start, r.length);
}

void pascalInsert(std::string_view source, std::string& s, int index, std::size_t capacity) {
  // `source` may be a view of `s` itself, so the result is built apart first.
  const std::size_t at = index < 1 ? 0 : std::min(static_cast<std::size_t>(index - 1), s.size());
  std::string result;
  result.reserve(s.size() + source.size());
  result.append(s, 0, at);
  result.append(source);
  result.append(s, at);
  if (result.size() > capacity) result.resize(capacity);
  s = std::move(result);
}

}  // namespace velgate
