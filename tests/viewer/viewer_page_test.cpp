// The viewer's page on a headless screen, driven by direct calls: header and key row, the text
// area's colours, long names, the 65535-byte limit, and scrolling compared with a full layout.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/viewer/generated_text.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/viewer.h"
#include "viewer/viewer_state.h"

namespace viewer_test {
namespace {

using ViewerPage = ViewerFixture;

const std::string_view kKeyRow =
    "F1 - Napoveda  F5 - Slovencina Zap/Vyp  F7 - Hladaj retazec   F10,Esc - Koniec";

TEST_F(ViewerPage, HeaderKeyRowAndTextAreaIn25And50Lines) {
  for (const bool fifty : {false, true}) {
    SCOPED_TRACE(fifty ? "50 lines" : "25 lines");
    if (fifty) Use50Lines();
    WriteFile("a.txt", "ab\r\n\tc\x07" "d");
    ASSERT_EQ(viewer::OpenViewer("a.txt"), 0);
    const int rows = ScreenRows();
    EXPECT_EQ(pc_->Row(0), Padded("Prezeram : a.txt    Dlzka : 8").replace(75, 4, "100%"));
    EXPECT_EQ(pc_->Row(rows - 1), Padded(std::string(kKeyRow)));
    // Plain ASCII: UTF-8 decoding is off, and the key row's "Vyp" says so.
    const int vyp = static_cast<int>(kKeyRow.find("Vyp"));
    for (int column = 0; column < 80; ++column) {
      ASSERT_EQ(pc_->Attr(column, 0), 0x30) << column;
      const bool marked = column >= vyp && column < vyp + 3;
      ASSERT_EQ(pc_->Attr(column, rows - 1), marked ? 0x3F : 0x30) << column;
    }
    EXPECT_TRUE(TextAreaColoursRight());
    EXPECT_EQ(pc_->Row(1), Padded("ab"));
    EXPECT_EQ(pc_->Row(2), Padded("○c d"));  // TAB shows its glyph, BEL a blank
    EXPECT_EQ(pc_->Row(rows - 2), Padded(""));
    EXPECT_EQ(viewer::Viewer().TextBottom, rows - 1);
  }
}

TEST_F(ViewerPage, LongFileNameIsShortenedToKeepTheHeaderOnItsRow) {
  const std::string name = "KATALOG1\\KATALOG2\\KATALOG3\\KATALOG4\\KATALOG5\\KATALOG6\\KONIEC.TXT";
  WriteFile("KATALOG1/KATALOG2/KATALOG3/KATALOG4/KATALOG5/KATALOG6/KONIEC.TXT", "hello");
  ASSERT_EQ(viewer::OpenViewer(name), 0);
  const std::string header = pc_->Row(0);
  EXPECT_EQ(header.substr(0, 14), "Prezeram : ...");
  EXPECT_NE(header.find("KONIEC.TXT    Dlzka : 5"), std::string::npos) << header;
  EXPECT_EQ(header.substr(75), "100% ");
  EXPECT_EQ(pc_->Row(1), Padded("hello"));
  EXPECT_EQ(viewer::Viewer().FileName.Str(), name);  // the name itself is kept whole
}

TEST_F(ViewerPage, FileBeyondOneWindowShowsItsTrueLengthAndItsEnd) {
  std::string text(200003, 'k');
  text[65533] = 'Y';
  text[65534] = 'Z';  // the last byte of the first window
  text[65535] = 'Q';
  text[200001] = 'E';
  text[200002] = 'N';
  WriteFile("big.txt", text);
  ASSERT_EQ(viewer::OpenViewer("big.txt"), 0);
  EXPECT_EQ(pc_->Row(0).substr(0, 36), "Prezeram : big.txt    Dlzka : 200003");
  EXPECT_EQ(pc_->Row(0).substr(75, 4), "  0%");
  for (int i = 0; i < 3000 && viewer::Viewer().Percent < 100; ++i) {
    viewer::ScrollDown();
    if (viewer::Viewer().TopPos == 65521) {
      // The row that holds the first window's last bytes and the next window's first.
      EXPECT_EQ(pc_->Row(1), Padded(std::string(13, 'k') + "YZQ" + std::string(64, 'k')));
    }
  }
  EXPECT_EQ(viewer::Viewer().Percent, 100);
  // 200003 = 2500 full rows + 3 bytes: the last text row holds "kEN".
  EXPECT_EQ(pc_->Row(23), Padded("kEN"));
  EXPECT_EQ(pc_->Row(0).substr(75, 4), "100%");
  EXPECT_EQ(TextArea(), ExpectedTextArea());
}

TEST_F(ViewerPage, EmptyFileShowsAnEmptyPageAtOneHundredPercent) {
  WriteFile("empty.txt", "");
  ASSERT_EQ(viewer::OpenViewer("empty.txt"), 0);
  EXPECT_EQ(pc_->Row(0), Padded("Prezeram : empty.txt    Dlzka : 0").replace(75, 4, "100%"));
  const auto before = PageBytes(25);
  viewer::ScrollDown();
  viewer::ScrollUp();
  EXPECT_EQ(PageBytes(25), before);
  EXPECT_EQ(viewer::Viewer().TopPos, 1);
}

TEST_F(ViewerPage, ShortFileDoesNotMove) {
  WriteFile("s.txt", "one\r\ntwo\r\n");
  ASSERT_EQ(viewer::OpenViewer("s.txt"), 0);
  const auto before = PageBytes(25);
  for (int i = 0; i < 3; ++i) viewer::ScrollDown();
  viewer::ScrollUp();
  EXPECT_EQ(PageBytes(25), before);
}

// Every row start of the loaded file, stepping forward one display row at a time.
std::vector<uint64_t> RowStarts(viewer::TextSource& text, viewer::Decoding decoding) {
  std::vector<uint64_t> starts{1};
  while (true) {
    const uint64_t next =
        viewer::LayOutRows(text, starts.back(), 1, decoding, [](int, int, uint8_t, uint64_t) {}).EndPos;
    if (next > text.Length()) return starts;
    starts.push_back(next);
  }
}

TEST_F(ViewerPage, ScrollingShowsWhatAFullLayoutShows) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    if (seed == 13) Use50Lines();
    const std::string text = GeneratedText(seed, seed % 4 == 0 ? 12000 : 4000);
    WriteFile("gen.txt", text);
    ASSERT_EQ(viewer::OpenViewer("gen.txt"), 0);
    const viewer::ViewerState& v = viewer::Viewer();
    HostFileSource whole(ShownHostPath());
    const auto starts = RowStarts(whole, v.Mode);
    const size_t pageRows = static_cast<size_t>(ScreenRows() - 2);
    std::mt19937 rng(seed);
    size_t index = 0;  // the model: which row start is at the top
    for (int step = 0; step < 150; ++step) {
      // Mostly down in the first half, mostly up in the second, so both ends are met.
      const bool down = (rng() % 4 != 0) == (step < 75);
      const auto before = PageBytes(ScreenRows());
      bool moved = false;
      if (down) {
        viewer::ScrollDown();
        moved = index + pageRows < starts.size();
        if (moved) ++index;
      } else {
        viewer::ScrollUp();
        if (index > 0) --index;
      }
      ASSERT_EQ(v.TopPos, starts[index]) << "step " << step;
      ASSERT_EQ(TextArea(), ExpectedTextArea()) << "step " << step;
      // Up right after a Down that moved brings back the same screen, byte for byte.
      if (moved && step % 3 == 0) {
        viewer::ScrollUp();
        ASSERT_EQ(PageBytes(ScreenRows()), before) << "Up after Down, step " << step;
        viewer::ScrollDown();
        ASSERT_EQ(v.TopPos, starts[index]);
      }
    }
    ASSERT_TRUE(TextAreaColoursRight());
  }
}

// Every layout question asked of a file read through small DOS windows gets the answer the
// whole file gives: pages, row starts, the row above, the row holding a position, the last page
// and page steps, in both decodings, at window sizes that split lines, line breaks (CR LF) and
// UTF-8 sequences.
TEST_F(ViewerPage, SmallWindowsLayOutLikeTheWholeFile) {
  constexpr int kRows = 23;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const bool utf8 = seed % 2 == 0;
    const viewer::Decoding decoding = utf8 ? viewer::Decoding::Utf8 : viewer::Decoding::CodePage;
    const std::string text = GeneratedText(seed, 4000, utf8);
    WriteFile("gen.txt", text);
    viewer::SpanSource whole({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    const std::vector<uint64_t> starts = RowStarts(whole, decoding);
    const size_t lastTop = starts.size() > kRows ? starts.size() - kRows : 0;
    for (const size_t capacity : {3, 7, 81, 1000}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", window " + std::to_string(capacity));
      auto opened = pc::dos::Open("gen.txt", pc::dos::kOpenRead);
      ASSERT_TRUE(opened.Ok());
      std::vector<uint8_t> buffer(capacity);
      viewer::FileWindow window(opened.Value, text.size(), buffer);
      ASSERT_EQ(RowStarts(window, decoding), starts);
      for (size_t i = 0; i < starts.size(); i += 1 + i % 3) {
        ASSERT_EQ(viewer::PageRows(window, starts[i], kRows, decoding),
                  viewer::PageRows(whole, starts[i], kRows, decoding)) << "page at " << starts[i];
        if (i > 0) {
          ASSERT_EQ(viewer::RowAbove(window, starts[i], decoding), starts[i - 1]);
        }
        ASSERT_EQ(viewer::PageDownFrom(window, starts[i], kRows, decoding),
                  starts[std::max(i, std::min(i + kRows, lastTop))]);
        ASSERT_EQ(viewer::PageUpFrom(window, starts[i], kRows, decoding), starts[i > kRows ? i - kRows : 0]);
      }
      ASSERT_EQ(viewer::LastPageTop(window, kRows, decoding), starts[lastTop]);
      // The row holding a position is the last row start at or before it.
      size_t row = 0;
      for (uint64_t pos = 1; pos <= text.size(); pos += 1 + pos % 3) {
        while (row + 1 < starts.size() && starts[row + 1] <= pos) ++row;
        ASSERT_EQ(viewer::RowStartOf(window, pos, decoding), starts[row]) << "position " << pos;
      }
      EXPECT_EQ(window.ReadError(), 0);
      pc::dos::Close(opened.Value);
    }
  }
}

}  // namespace
}  // namespace viewer_test
