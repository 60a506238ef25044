// The viewer's row layout as pure functions: where rows start and end, what each cell shows, the
// row above a row start and the percentage.
#include "viewer/text_layout.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "tests/viewer/generated_text.h"

namespace {

using viewer::LayOutRows;
using viewer::PageRows;
using viewer::RowAbove;

// The span borrows the string's bytes without copying them, so the string must outlive each source
// or layout that reads through it.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The extent of a layout of rowCount rows from topPos, in the code page.
viewer::PageExtent Lay(const std::string& text, uint64_t topPos, int rowCount) {
  // The cell callback is empty because only the extent is wanted here; what the cells show is
  // checked through PageRows.
  viewer::SpanSource source(Bytes(text));
  return LayOutRows(source, topPos, rowCount, viewer::Decoding::CodePage,
                    [](int, int, uint8_t, uint64_t) {});
}

// Pads with blanks to the 80 characters of a laid-out row. The resize would also cut a longer text
// without notice, so expected rows must stay within 80.
std::string Row(std::string_view shown) {
  std::string row(shown);
  row.resize(80, ' ');
  return row;
}

// Every row start of a text, from position 1, by stepping one display row at a time.
std::vector<uint64_t> RowStarts(const std::string& text) {
  // Position 1 counts as a row start even in an empty text, so the result is never empty.
  std::vector<uint64_t> starts{1};
  while (true) {
    const uint64_t next = Lay(text, starts.back(), 1).EndPos;
    // EndPos is the position just after the row and its line break, so a value past the last byte
    // means no row follows. For "ab\r\n" it is 5 against 4 bytes, and the result stays {1}.
    if (next > text.size()) break;
    starts.push_back(next);
  }
  return starts;
}

struct LayoutCase {
  const char* name;
  std::string text;
  std::vector<std::string> rows;  // the first rows of the page, as shown
  // Share of the file up to the end of a 23-row page from position 1. 100 lines of 3 bytes give 69
  // of 300 bytes, so 23; 23 lines of 6 bytes plus one more byte give 138 of 139, so 99.
  uint16_t percent;
};

TEST(TextLayout, PagesShowTheRowsOfTheFile) {
  const std::string a80(80, 'A'), a81(81, 'A');
  std::string hundredLines;
  for (int i = 0; i < 100; ++i) hundredLines += "x\r\n";
  std::string pageOfLines, pageAndOne;
  for (int i = 0; i < 23; ++i) pageOfLines += "line\r\n";
  pageAndOne = pageOfLines + "z";
  const std::vector<LayoutCase> cases = {
      {"last line without a line break", "ab\r\ncd", {"ab", "cd", ""}, 100},
      {"ending in CR LF adds no row", "ab\r\ncd\r\n", {"ab", "cd", ""}, 100},
      {"a page of lines ending in CR LF", pageOfLines, {"line", "line"}, 100},
      {"one more byte than a page", pageAndOne, {"line"}, 99},
      {"80 characters are followed by an empty row", a80 + "\r\nB", {a80, "", "B"}, 100},
      {"81 characters take two rows", a81 + "\r\nB", {a80, "A", "B", ""}, 100},
      {"160 characters then a break", std::string(160, 'c') + "\nd",
       {std::string(80, 'c'), std::string(80, 'c'), "", "d"}, 100},
      {"lone CR and lone LF end lines", "a\rb\nc\r\n\rd", {"a", "b", "c", "", "d"}, 100},
      {"LF then CR are two line ends", "a\n\rb", {"a", "", "b"}, 100},
      {"CR CR LF is a lone CR then CR LF", "a\r\r\nb", {"a", "", "b"}, 100},
      {"BEL and BS fill blank cells, TAB shows its glyph", "a\ab\bc\td", {"a b c\td"}, 100},
      {"other control bytes show their glyphs", std::string("\x01\x1b\x7f\xa8", 4),
       {std::string("\x01\x1b\x7f\xa8", 4)}, 100},
      {"a file of only line ends", "\r\n\n\r", {"", "", "", ""}, 100},
      {"empty file", "", {"", ""}, 100},
      {"share of a long file", hundredLines, {"x", "x"}, 23},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto page = PageRows(Bytes(c.text), 1, 23);
    ASSERT_EQ(page.size(), 23u);
    // Only the rows a case lists are compared, so a case that cares about what follows its text
    // must list the empty row too.
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(page[i], Row(c.rows[i])) << "row " << i + 1;
    const auto extent = Lay(c.text, 1, 23);
    EXPECT_EQ(viewer::PercentShown(extent.EndPos, static_cast<uint32_t>(c.text.size())), c.percent);
  }
}

TEST(TextLayout, SecondRowAndEndOfPage) {
  const std::string text = std::string(85, 'q') + "\r\nab\ncd";
  // Rows: 1..80, 81..85 + CR LF, 88..89 + LF, 91..92.
  auto extent = Lay(text, 1, 2);
  EXPECT_EQ(extent.SecondRowPos, 81u);
  EXPECT_EQ(extent.EndPos, 88u);  // the second row's line break is part of it
  // Starts on the wrapped remainder of the first line: the three rows use up the text, and EndPos
  // becomes 93, one past its 92 bytes.
  extent = Lay(text, 81, 3);
  EXPECT_EQ(extent.SecondRowPos, 88u);
  EXPECT_EQ(extent.EndPos, text.size() + 1);
  // A page whose only row reaches the end has no second row.
  EXPECT_EQ(Lay(text, 91, 3).SecondRowPos, 0u);
}

TEST(TextLayout, FullBufferReachesOneHundredPercent) {
  const std::string text(65535, 'k');
  // Starts 80 bytes before the end, at 65456, which is not a multiple of 80 past position 1:
  // layout begins wherever it is told. The one full row ends at 65536, a position that no longer
  // fits in 16 bits.
  const auto extent = Lay(text, 65535 - 79, 23);
  EXPECT_EQ(extent.EndPos, 65536u);
  EXPECT_EQ(viewer::PercentShown(extent.EndPos, 65535), 100);
}

TEST(TextLayout, RowAboveStepsBackOneDisplayRowInGeneratedFiles) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const std::string text = viewer_test::GeneratedText(seed, 3000);
    const auto starts = RowStarts(text);
    // Begins at the second start, since the first has no row above it. Forward stepping supplies
    // the expected answer for each backward step.
    for (size_t i = 1; i < starts.size(); ++i) {
      ASSERT_EQ(RowAbove(Bytes(text), starts[i]), starts[i - 1])
          << "seed " << seed << ", row start " << starts[i];
    }
  }
}

TEST(TextLayout, MouseZonesSplitTheTextArea) {
  struct ZoneCase {
    int screenRows;
    int firstUp, lastUp, firstDown, lastDown;
  };
  // Bounds are inclusive and count screen rows from 0. With 25 rows, 0, 8 to 17 and 24 must give
  // None. The two zones differ in height, so neither can be derived by mirroring the other.
  for (const ZoneCase z : {ZoneCase{25, 1, 7, 18, 23}, ZoneCase{50, 1, 16, 40, 48}}) {
    SCOPED_TRACE(z.screenRows);
    for (int row = 0; row < z.screenRows; ++row) {
      const auto expected = row >= z.firstUp && row <= z.lastUp       ? viewer::MouseZone::ScrollUp
                            : row >= z.firstDown && row <= z.lastDown ? viewer::MouseZone::ScrollDown
                                                                      : viewer::MouseZone::None;
      EXPECT_EQ(viewer::ZoneOfRow(row, z.screenRows), expected) << "row " << row;
    }
  }
}

}  // namespace
