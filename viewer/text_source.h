// Where the viewer's bytes come from: random access by position (counted from 1) to a text of
// any length through one window of bytes, moved when a position outside it is asked for. The
// viewer reads its file through a FileWindow of 65535 bytes (the file stays open, positions are
// 64-bit); tests lay out a whole text from memory through a SpanSource and compare the two.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace viewer {

class TextSource {
 public:
  virtual ~TextSource() = default;

  uint64_t Length() const { return length_; }
  // The byte at pos (1..Length()); 0 outside the text.
  uint8_t At(uint64_t pos) {
    const uint64_t offset = pos - first_;
    if (offset < count_) return data_[offset];
    return Miss(pos);
  }
  // Position of the nearest CR or LF before pos (among positions 1..pos-1); 0 when there is none.
  // The last few answers are kept: a long line is scanned once, not at every step across it.
  uint64_t BreakBefore(uint64_t pos);
  // Moves the window to start at first and returns its bytes (fewer near the end of the text).
  std::span<const uint8_t> WindowAt(uint64_t first);
  // How many bytes one window holds.
  virtual size_t Capacity() const = 0;

 protected:
  // Fills the window from position first on: sets data_, first_ and count_.
  virtual void Load(uint64_t first) = 0;

  const uint8_t* data_ = nullptr;
  uint64_t first_ = 1;  // position of data_[0]
  size_t count_ = 0;    // bytes in the window
  uint64_t length_ = 0;

 private:
  uint8_t Miss(uint64_t pos);
  uint64_t ScanBreakBefore(uint64_t pos);

  // Known stretches without a line break: positions Break + 1 .. Before - 1 hold none, and Break
  // is a line break (or 0, the start of the text).
  struct NoBreak {
    uint64_t Break = 0, Before = 0;
  };
  std::array<NoBreak, 8> noBreak_{};
  size_t noBreakNext_ = 0;
};

// A whole text in memory: one window that never moves.
class SpanSource final : public TextSource {
 public:
  explicit SpanSource(std::span<const uint8_t> text);
  size_t Capacity() const override { return count_; }

 protected:
  void Load(uint64_t) override {}
};

// An open DOS file read through a caller's buffer (the window): every move is a seek and one
// read. A read that fails or comes short (the file shrank) leaves the rest of the window zero;
// the first such failure is kept in ReadError.
class FileWindow final : public TextSource {
 public:
  FileWindow() = default;
  FileWindow(uint16_t handle, uint64_t length, std::span<uint8_t> buffer);
  size_t Capacity() const override { return buffer_.size(); }
  uint16_t ReadError() const { return readError_; }  // a DOS error number, 0 while none
  uint16_t Handle() const { return handle_; }

 protected:
  void Load(uint64_t first) override;

 private:
  uint16_t handle_ = 0;
  std::span<uint8_t> buffer_;
  uint16_t readError_ = 0;
};

}  // namespace viewer
