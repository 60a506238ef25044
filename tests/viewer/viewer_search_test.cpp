// The viewer's search: the pattern against texts (either case of every letter of the code page,
// blanks against line breaks, both decodings), matches at every place around window
// boundaries, and F7 / Shift-F7 in the running program: found on the same page or far later,
// across a line break, not found, after the last match, and a long search ended with Esc.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "pc/codepage.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/text_search.h"
#include "viewer/viewer.h"
#include "tests/keys.h"

namespace viewer_test {
namespace {

using namespace std::chrono_literals;
using viewer::Decoding;

using namespace testkeys;

// Code-page bytes of UTF-8 text (without control characters: CR and LF have no place in it).
std::string Cp(std::string_view utf8) { return pc::Utf8ToCodePage(utf8).value(); }

viewer::SearchResult Find(const std::string& pattern, const std::string& text, Decoding decoding,
                          uint64_t from = 1) {
  viewer::SpanSource source({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return viewer::SearchText(source, viewer::SearchPattern(pattern, decoding), from, nullptr);
}

TEST(SearchPattern, FindsTheFirstMatchInEitherCaseAndBlanksAtLineBreaks) {
  struct Case {
    const char* what;
    std::string pattern, text;  // pattern in the code page; text as the file holds it
    Decoding decoding;
    uint64_t pos, bytes;        // 0: not found
  };
  const Case cases[] = {
      {"plain", "riadok", "xx riadok", Decoding::CodePage, 4, 6},
      {"upper against lower", "RIADOK", "xx riadok", Decoding::CodePage, 4, 6},
      {"first of two", "ab", "cabab", Decoding::CodePage, 2, 2},
      {"its rarest byte seen before the whole", "ab-cd", "b-cdab-cd", Decoding::CodePage, 5, 5},
      {"the longest run after a blank", "a bcd", "xa\r\nbcd", Decoding::CodePage, 2, 6},
      {"the earlier of two starts", "a b", "a a\nb", Decoding::CodePage, 3, 3},
      {"not there", "abc", "ab ac bc", Decoding::CodePage, 0, 0},
      {"Slovak letters in either case", Cp("ŤAHÁČ"), Cp("ťaháč"), Decoding::CodePage, 1, 5},
      {"both codes of š", Cp("š"), std::string("x\xA8"), Decoding::CodePage, 2, 1},
      {"an accent is not a case", Cp("a"), Cp("á"), Decoding::CodePage, 0, 0},
      {"blank against CR LF", "a b", "xa\r\nb", Decoding::CodePage, 2, 4},
      {"blank against CR", "a b", "a\rb", Decoding::CodePage, 1, 3},
      {"blank against LF", "a b", "a\nb", Decoding::CodePage, 1, 3},
      {"blank against blank", "a b", "a b", Decoding::CodePage, 1, 3},
      {"two blanks are not one line break", "a  b", "a\r\nb", Decoding::CodePage, 0, 0},
      {"two blanks, two line breaks", "a  b", "a\r\n\nb", Decoding::CodePage, 1, 5},
      {"a leading blank never starts inside CR LF", " b", "a\r\nb", Decoding::CodePage, 2, 3},
      {"UTF-8 letters in either case", Cp("ŽĽÚ"), "\xC5\xBE\xC4\xBE\xC3\xBA", Decoding::Utf8, 1, 6},
      {"UTF-8 box character", Cp("─x"), "a\xE2\x94\x80X", Decoding::Utf8, 2, 4},
      {"code-page bytes are no UTF-8 match", Cp("č"), Cp("č"), Decoding::Utf8, 0, 0},
  };
  for (const Case& c : cases) {
    const viewer::SearchResult r = Find(c.pattern, c.text, c.decoding);
    EXPECT_EQ(r.Outcome, c.pos ? viewer::SearchOutcome::Found : viewer::SearchOutcome::NotFound) << c.what;
    EXPECT_EQ(r.Pos, c.pos) << c.what;
    EXPECT_EQ(r.Bytes, c.bytes) << c.what;
  }
  EXPECT_EQ(Find("ab", "abxab", Decoding::CodePage, 2).Pos, 4u) << "from a later position";
}

TEST(SearchPattern, EveryLetterOfTheCodePageMatchesItsOtherCase) {
  int letters = 0;
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    if (!pc::CodePageIsLetter(c)) continue;
    ++letters;
    const uint8_t other = pc::CodePageUpper(c) == c ? pc::CodePageLower(c) : pc::CodePageUpper(c);
    for (const Decoding d : {Decoding::CodePage, Decoding::Utf8}) {
      std::string text = "-" + std::string(1, static_cast<char>(other));
      if (d == Decoding::Utf8) text = "-" + pc::CodePageToUtf8(std::string(1, static_cast<char>(other)));
      EXPECT_EQ(Find(std::string(1, static_cast<char>(c)), text, d).Pos, 2u)
          << "code " << code << (d == Decoding::Utf8 ? " in UTF-8" : "");
    }
  }
  EXPECT_GE(letters, 52 + 2 * 13);  // ASCII and at least the Slovak pairs
}

using ViewerSearch = ViewerFixture;

// A match is found wherever it lies relative to the windows the file is read in.
TEST_F(ViewerSearch, MatchesAroundWindowBoundariesAreFound) {
  const std::string needle = "hl\r\nadany";
  for (const size_t capacity : {16, 23, 64}) {
    for (size_t at = 0; at + needle.size() <= 120; ++at) {
      std::string text(120, 'x');
      text.replace(at, needle.size(), needle);
      WriteFile("s.txt", text);
      auto opened = pc::dos::Open("s.txt", pc::dos::kOpenRead);
      ASSERT_TRUE(opened.Ok());
      std::vector<uint8_t> buffer(capacity);
      viewer::FileWindow window(opened.Value, text.size(), buffer);
      const auto r = viewer::SearchText(window, viewer::SearchPattern("HL ADANY", Decoding::CodePage), 1, nullptr);
      pc::dos::Close(opened.Value);
      ASSERT_EQ(r.Outcome, viewer::SearchOutcome::Found) << "window " << capacity << ", at " << at;
      ASSERT_EQ(r.Pos, at + 1) << "window " << capacity;
      ASSERT_EQ(r.Bytes, needle.size());
    }
  }
}

class ViewerSearchProgram : public ViewerFixture {
 protected:
  void Start(const std::string& name) {
    pc_->Start(viewer::ViewerMain, {name});
    ASSERT_TRUE(pc_->WaitIdle());
  }
  // F7 (or Shift-F7 with nothing typed) and the text typed into the dialog with Enter.
  void Search(const std::string& cpText) {
    pc_->Key(kF7);
    ASSERT_TRUE(pc_->WaitIdle());
    ASSERT_NE(pc_->Row(11).find("Hľadaný reťazec:"), std::string::npos) << pc_->Row(11);
    for (int i = 0; i < 20; ++i) pc_->Key(0x0E08);  // Backspace: the field holds the last text
    pc_->Type(cpText);
    pc_->Key(kEnter);
    ASSERT_TRUE(pc_->WaitIdle());
  }
  // The cells of a screen row that show a match (black on cyan).
  std::string Marked(int row) const {
    std::string marked;
    for (int column = 0; column < 80; ++column)
      if (pc_->Attr(column, row) == 0x30) marked += pc_->RowRange(row, column, 1);
    return marked;
  }
  bool WaitForText(int row, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      if (pc_->Row(row).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  static std::string Lines(int count, int withKat1 = 0, int withKat2 = 0, int withKat3 = 0) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
      text += "riadok " + std::to_string(i);
      if (i == withKat1 || i == withKat2 || i == withKat3) text += " Kat";
      text += "\r\n";
    }
    return text;
  }
};

TEST_F(ViewerSearchProgram, FoundRowComesNearTheTopWithTheMatchMarked) {
  WriteFile("t.txt", Lines(60));
  Start("t.txt");
  Search("RIADOK 7");
  EXPECT_EQ(pc_->Row(1), Padded("riadok 6"));  // one row of what comes before
  EXPECT_EQ(pc_->Row(2), Padded("riadok 7"));
  EXPECT_EQ(Marked(2), "riadok 7");
  EXPECT_EQ(Marked(1) + Marked(3), "");
  // A match on the last page leaves the last page as it is: line 60 stays on the last row.
  Search("riadok 59");
  EXPECT_EQ(pc_->Row(1), Padded("riadok 38"));
  EXPECT_EQ(Marked(22), "riadok 59");
  EXPECT_EQ(pc_->Row(0).substr(75, 4), "100%");
  pc_->Key(kF10);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

TEST_F(ViewerSearchProgram, FoundInALaterWindowAcrossALineBreak) {
  std::string text = Lines(9000);  // about 120 KB: two windows of 65535 bytes and more
  const size_t at = text.size();
  text += Cp("koniec: hľadaný") + "\r\n" + Cp("reťazec je tu") + "\r\n" + Lines(30);
  WriteFile("big.txt", text);
  Start("big.txt");
  Search(Cp("HĽADANÝ REŤAZEC"));
  EXPECT_EQ(pc_->Row(1), Padded("riadok 9000"));
  EXPECT_EQ(pc_->Row(2), Padded("koniec: hľadaný"));
  EXPECT_EQ(pc_->Row(3), Padded("reťazec je tu"));
  EXPECT_EQ(Marked(2) + "|" + Marked(3), "hľadaný|reťazec");
  EXPECT_EQ(viewer::Viewer().MatchPos, at + 9);
  pc_->Key(kEsc);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

TEST_F(ViewerSearchProgram, NotFoundSaysSoAndLeavesThePage) {
  WriteFile("t.txt", Lines(60));
  Start("t.txt");
  pc_->Key(0x5000);  // Down
  ASSERT_TRUE(pc_->WaitIdle());
  const auto page = PageBytes(25);
  Search("nikde");
  EXPECT_NE(pc_->Row(11).find("Reťazec sa nenašiel."), std::string::npos) << pc_->Row(11);
  pc_->Key(kEnter);
  ASSERT_TRUE(pc_->WaitIdle());
  EXPECT_EQ(PageBytes(25), page);
  pc_->Key(kEsc);  // the dialog is closed: Esc now ends the viewer
  EXPECT_EQ(pc_->WaitExit(), 0);
}

TEST_F(ViewerSearchProgram, ShiftF7GoesOnAfterTheLastMatch) {
  WriteFile("t.txt", Lines(60, 3, 30, 45));
  Start("t.txt");
  Search("kat");
  EXPECT_EQ(Marked(2), "Kat");
  EXPECT_EQ(pc_->Row(2), Padded("riadok 3 Kat"));
  pc_->Key(kShiftF7);
  ASSERT_TRUE(pc_->WaitIdle());
  EXPECT_EQ(pc_->Row(2), Padded("riadok 30 Kat"));
  EXPECT_EQ(Marked(2), "Kat");
  pc_->Key(kShiftF7);
  ASSERT_TRUE(pc_->WaitIdle());
  EXPECT_EQ(pc_->Row(1), Padded("riadok 38"));  // the last page: line 45 on row 8
  EXPECT_EQ(Marked(8), "Kat");
  const auto page = PageBytes(25);
  pc_->Key(kShiftF7);
  ASSERT_TRUE(pc_->WaitIdle());
  EXPECT_NE(pc_->Row(11).find("Reťazec sa nenašiel."), std::string::npos) << pc_->Row(11);
  pc_->Key(kEnter);
  ASSERT_TRUE(pc_->WaitIdle());
  EXPECT_EQ(PageBytes(25), page);
  pc_->Key(kEsc);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

TEST_F(ViewerSearchProgram, LongSearchShowsItWorksAndEscEndsIt) {
  // 64 GiB with a little text at the start and nothing else: sparse, it takes no disk, and
  // reading it takes long enough to be ended.
  const std::string path = (dir_ / "huge.txt").string();
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "zaciatok\r\n", 10, 0), 10);
  ASSERT_EQ(ftruncate(fd, off_t{64} << 30), 0);
  close(fd);
  Start("huge.txt");
  const auto page = PageBytes(25);
  pc_->Key(kF7);
  ASSERT_TRUE(pc_->WaitIdle());
  pc_->Type("nikde");
  pc_->Key(kEnter);
  ASSERT_TRUE(WaitForText(11, "Hľadám..."));
  pc_->Key(kEsc);
  ASSERT_TRUE(pc_->WaitIdle());
  EXPECT_EQ(PageBytes(25), page) << "no window is left over, the page is as it was";
  EXPECT_EQ(viewer::Viewer().MatchPos, 0u);
  pc_->Key(kEsc);
  EXPECT_EQ(pc_->WaitExit(), 0);
}

}  // namespace
}  // namespace viewer_test
