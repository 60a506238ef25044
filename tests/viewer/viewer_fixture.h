// A headless machine with a scratch directory mapped as drive C: (also the current directory),
// and readers for the viewer's screen: the text area as bytes, the page a full layout would show.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/console.h"
#include "pc/dos/dos.h"
#include "pc/program_parts.h"
#include "pc/testing/headless.h"
#include "screen/screen.h"
#include "viewer/text_layout.h"
#include "viewer/viewer_state.h"

namespace viewer_test {

// A host file read with pread through a window of its own: the whole-file side of comparisons
// with what the viewer shows (which reads through DOS in its own window).
class HostFileSource final : public viewer::TextSource {
 public:
  explicit HostFileSource(const std::string& path, size_t capacity = size_t{1} << 20)
      : fd_(open(path.c_str(), O_RDONLY)), buffer_(capacity) {
    data_ = buffer_.data();
    if (fd_ >= 0) length_ = static_cast<uint64_t>(lseek(fd_, 0, SEEK_END));
  }
  ~HostFileSource() override {
    if (fd_ >= 0) close(fd_);
  }
  size_t Capacity() const override { return buffer_.size(); }

 protected:
  void Load(uint64_t first) override {
    first_ = first;
    const uint64_t want = std::min<uint64_t>(buffer_.size(), length_ - first + 1);
    const ssize_t got = pread(fd_, buffer_.data(), want, static_cast<off_t>(first - 1));
    count_ = got > 0 ? static_cast<size_t>(got) : 0;
  }

 private:
  int fd_ = -1;
  std::vector<uint8_t> buffer_;
};

class ViewerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A valid 8.3 name of its own: no alias, so tests running beside it in /tmp cannot shift
    // the DOS name of this directory while a test uses it.
    char pattern[] = "/tmp/kvXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    pc_ = std::make_unique<pc::testing::HeadlessPc>();
    ASSERT_TRUE(pc::dos::InitDrives("C=" + dir_.string()));
    pc::ResetProgram();
  }
  void TearDown() override {
    pc_.reset();
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }

  void WriteFile(const std::string& name, const std::string& content) {
    std::filesystem::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }

  // Switches the machine to 50 lines before the viewer starts.
  void Use50Lines() {
    pc::SetVideoMode(pc::kMode50Lines);
    pc::console::ResetConsole();
  }

  int ScreenRows() const { return pc_->Machine().BdaByte(pc::bda::kRowsMinusOne) + 1; }

  // Text rows 1..R-2 as shown: the characters of screen rows 2..R-1.
  std::vector<std::string> TextArea() const {
    std::vector<std::string> rows;
    for (int row = 1; row <= ScreenRows() - 2; ++row) {
      std::string line;
      for (int column = 0; column < 80; ++column) line += static_cast<char>(pc_->Char(column, row));
      rows.push_back(line);
    }
    return rows;
  }
  // The host path of the file the viewer shows.
  std::string ShownHostPath() const {
    auto host = pc::dos::HostPath(viewer::Viewer().FileName.View());
    return host.Ok() ? host.Value : std::string();
  }
  // What a full layout from the viewer's TopPos shows, the file read on its own.
  std::vector<std::string> ExpectedTextArea() const {
    const viewer::ViewerState& v = viewer::Viewer();
    HostFileSource file(ShownHostPath());
    return viewer::PageRows(file, v.TopPos, ScreenRows() - 2, v.Mode);
  }
  // Every cell of the text area is light cyan on blue.
  bool TextAreaColoursRight() const {
    for (int row = 1; row <= ScreenRows() - 2; ++row)
      for (int column = 0; column < 80; ++column)
        if (pc_->Attr(column, row) != 0x1B) return false;
    return true;
  }
  std::vector<uint8_t> PageBytes(int rows) {
    const uint8_t* page = pc_->Machine().Page();
    return {page, page + 160 * rows};
  }

  std::filesystem::path dir_;
  std::unique_ptr<pc::testing::HeadlessPc> pc_;
};

// A row as the screen shows it: UTF-8 text padded with blanks to 80 cells.
inline std::string Padded(std::string text) {
  size_t cells = 0;
  for (const char ch : text) cells += (static_cast<uint8_t>(ch) & 0xC0) != 0x80 ? 1 : 0;
  if (cells < 80) text.append(80 - cells, ' ');
  return text;
}

}  // namespace viewer_test
