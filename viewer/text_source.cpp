// The window of a text source: how it moves on a miss, the backward search for a line break
// (window by window, towards the start), and the DOS reads of a file window.
#include "viewer/text_source.h"

#include <algorithm>
#include <cstring>

#include "pc/dos/dos.h"

namespace viewer {

uint8_t TextSource::Miss(uint64_t pos) {
  if (pos < 1 || pos > length_) return 0;
  // Forward reading is the common case; a quarter of the window stays behind pos so that
  // looking at the bytes just before a row start does not move it again.
  const uint64_t behind = std::min<uint64_t>(pos - 1, Capacity() / 4);
  Load(pos - behind);
  const uint64_t offset = pos - first_;
  return offset < count_ ? data_[offset] : 0;
}

std::span<const uint8_t> TextSource::WindowAt(uint64_t first) {
  if (first < 1) first = 1;
  if (first > length_) return {};
  const uint64_t want = std::min<uint64_t>(Capacity(), length_ - first + 1);
  if (first != first_ || count_ < want) Load(first);
  return {data_, count_};
}

uint64_t TextSource::BreakBefore(uint64_t pos) {
  if (pos > length_ + 1) pos = length_ + 1;
  for (const NoBreak& known : noBreak_)
    if (known.Before != 0 && pos > known.Break && pos <= known.Before) return known.Break;
  const uint64_t found = ScanBreakBefore(pos);
  noBreak_[noBreakNext_] = {found, pos};
  noBreakNext_ = (noBreakNext_ + 1) % noBreak_.size();
  return found;
}

uint64_t TextSource::ScanBreakBefore(uint64_t pos) {
  uint64_t last = pos - 1;  // the last position still to look at
  while (last >= 1) {
    if (last < first_ || last - first_ >= count_) {
      // A window that ends at last, so that the scan goes on backwards.
      const uint64_t size = Capacity();
      Load(last >= size ? last - size + 1 : 1);
      if (last < first_ || last - first_ >= count_) return 0;
    }
    const size_t n = static_cast<size_t>(last - first_ + 1);
    const auto* cr = static_cast<const uint8_t*>(memrchr(data_, 13, n));
    const auto* lf = static_cast<const uint8_t*>(memrchr(data_, 10, n));
    const uint8_t* hit = std::max(cr, lf);  // null pointers compare lowest
    if (hit != nullptr) return first_ + static_cast<uint64_t>(hit - data_);
    if (first_ <= 1) return 0;
    last = first_ - 1;
  }
  return 0;
}

SpanSource::SpanSource(std::span<const uint8_t> text) {
  data_ = text.data();
  first_ = 1;
  count_ = text.size();
  length_ = text.size();
}

FileWindow::FileWindow(uint16_t handle, uint64_t length, std::span<uint8_t> buffer)
    : handle_(handle), buffer_(buffer) {
  length_ = length;
  data_ = buffer_.data();
  first_ = 1;
  count_ = 0;
}

void FileWindow::Load(uint64_t first) {
  first_ = first;
  count_ = 0;
  if (first < 1 || first > length_ || buffer_.empty()) return;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), length_ - first + 1));
  size_t got = 0;
  auto sought = pc::dos::Seek(handle_, static_cast<int64_t>(first - 1), 0);
  if (!sought.Ok()) {
    if (readError_ == 0) readError_ = pc::dos::Code(sought.Err);
  } else {
    while (got < want) {
      const auto chunk = static_cast<uint16_t>(std::min<size_t>(want - got, 0xFFFF));
      auto read = pc::dos::Read(handle_, buffer_.data() + got, chunk);
      if (!read.Ok()) {
        if (readError_ == 0) readError_ = pc::dos::Code(read.Err);
        break;
      }
      if (read.Value == 0) break;  // the file is shorter now than when it was opened
      got += read.Value;
    }
  }
  if (got < want) std::memset(buffer_.data() + got, 0, want - got);
  count_ = want;
}

}  // namespace viewer
