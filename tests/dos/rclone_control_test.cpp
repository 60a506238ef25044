// What rclone's remote control answers, read: its JSON, its times, and whether the list of
// finished transfers says a file reached the remote.
#include "pc/dos/rclone_control.h"

#include <gtest/gtest.h>

namespace pc::dos {
namespace {

// Lookups chain through operator[], and each check reads the field that fits the value's kind:
// Items, Number, String or Bool.
TEST(RcloneControl, ReadsRcloneJson) {
  const auto v = ParseJson(R"({"a": [1, -2.5e3, "x\"\u00e1\n"], "b": {"c": true, "d": null},
                               "e": false})");
  ASSERT_TRUE(v);
  ASSERT_EQ((*v)["a"].Items.size(), 3u);
  EXPECT_EQ((*v)["a"].Items[1].Number, -2500);
  EXPECT_EQ((*v)["a"].Items[2].String, "x\"\xC3\xA1\n");
  EXPECT_TRUE((*v)["b"]["c"].Bool);
  EXPECT_EQ((*v)["b"]["d"].Type, JsonValue::Kind::Null);
  EXPECT_EQ((*v)["e"].Type, JsonValue::Kind::Bool);
  // An absent key gives a Null value that can be indexed again, so a chain of lookups needs no
  // check at each level. It also means that Null alone does not tell an absent key from a written
  // null.
  EXPECT_EQ((*v)["missing"]["deeper"].Type, JsonValue::Kind::Null);
  // Besides cut-off input, a trailing comma, a missing colon and text after a complete value each
  // make the whole parse fail.
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "\"open", "[1] x", "tru"})
    EXPECT_FALSE(ParseJson(bad)) << bad;
}

TEST(RcloneControl, ReadsGoTimes) {
  const int64_t base = *ParseRfc3339Ns("2027-01-05T01:18:25Z");
  EXPECT_EQ(base, int64_t{1799111905} * 1000000000);
  // The fraction is scaled by its place, not read as a count: .8 is 800000000 ns, while nine
  // digits are taken as they stand.
  EXPECT_EQ(*ParseRfc3339Ns("2027-01-05T01:18:25.8Z") - base, 800000000);
  EXPECT_EQ(*ParseRfc3339Ns("2027-01-05T01:18:25.867223427Z") - base, 867223427);
  // The offset is subtracted to reach UTC: 02:18:25 at +01:00 is 01:18:25Z. Below, 20:48:25.5 at
  // -04:30 gains four and a half hours and passes midnight into 5 January.
  EXPECT_EQ(*ParseRfc3339Ns("2027-01-05T02:18:25+01:00"), base);
  EXPECT_EQ(*ParseRfc3339Ns("2027-01-04T20:48:25.5-04:30") - base, 500000000);
  // A time without a zone is refused rather than taken as UTC or local.
  for (const char* bad : {"", "2027-01-05", "2027-01-05T01:18:25", "2027-01-05T01:18:25Zx"})
    EXPECT_FALSE(ParseRfc3339Ns(bad)) << bad;
}

// Tries of one file: only those that started after the copy began count, the latest decides.
TEST(RcloneControl, TheLatestTryOfAFileDecides) {
  const auto transferred = ParseJson(R"({"transferred": [
    {"name": "sub/a.bin", "started_at": "2027-01-05T01:00:00Z", "error": ""},
    {"name": "sub/a.bin", "started_at": "2027-01-05T01:00:10Z", "error": "no space"},
    {"name": "sub/b.bin", "started_at": "2027-01-05T01:00:20Z", "error": ""},
    {"name": "sub/c.bin", "started_at": "2027-01-05T01:00:30Z", "error": "full"},
    {"name": "sub/c.bin", "started_at": "2027-01-05T01:00:31.5Z", "error": ""}]})");
  ASSERT_TRUE(transferred);
  // This falls between the two tries of a.bin: the success at :00 is too old to count, the failure
  // at :10 decides.
  const int64_t t5 = *ParseRfc3339Ns("2027-01-05T01:00:05Z");
  std::string reason;
  EXPECT_EQ(UploadStateIn(*transferred, "sub/a.bin", t5, &reason), UploadState::Failed);
  EXPECT_EQ(reason, "no space");
  // One second after the last try of a.bin began, neither counts, so the file is still awaited and
  // not failed.
  EXPECT_EQ(UploadStateIn(*transferred, "sub/a.bin", *ParseRfc3339Ns("2027-01-05T01:00:11Z"),
                          nullptr),
            UploadState::Pending);
  EXPECT_EQ(UploadStateIn(*transferred, "sub/b.bin", t5, nullptr), UploadState::Sent);
  EXPECT_EQ(UploadStateIn(*transferred, "sub/c.bin", t5, nullptr), UploadState::Sent);
  // The name must match the whole path; the tail of sub/b.bin is not enough.
  EXPECT_EQ(UploadStateIn(*transferred, "b.bin", t5, nullptr), UploadState::Pending);
}

// The log lines that make a waiting copy ask the remote control: any line about the file but its
// queuing, and none about another file whose name merely contains it.
TEST(RcloneControl, TheLogTellsOfAFilesUploadOnlyByItsOwnLines) {
  const std::string queued = "2027/01/05 04:09:31 INFO  : sub/a.bin: vfs cache: queuing for upload in 10ms\n";
  const std::string copied = "2027/01/05 04:09:32 INFO  : sub/a.bin: Copied (new)\n";
  const std::string sent = "2027/01/05 04:09:32 INFO  : sub/a.bin: vfs cache: upload succeeded try #1\n";
  const std::string failed =
      "2027/01/05 04:09:32 ERROR : sub/a.bin: vfs cache: failed to upload try #1, will retry in "
      "10s: sftp: \"Failure\" (SSH_FX_FAILURE)\n";
  // The second name begins with the whole of sub/a.bin, so a plain substring search would wrongly
  // match it.
  const std::string other = "2027/01/05 04:09:32 INFO  : sub/xa.bin: Copied (new)\n"
                            "2027/01/05 04:09:32 INFO  : sub/a.bin.old: Copied (new)\n";
  const struct {
    std::string Lines;
    // One telling line is enough, wherever it stands among lines that do not count.
    bool Tells;
  } cases[] = {{"", false},           {queued, false},         {copied, true},
               {sent, true},          {failed, true},          {other, false},
               {queued + other, false}, {queued + sent, true}, {other + failed, true}};
  for (const auto& c : cases) EXPECT_EQ(LogTellsOfUpload(c.Lines, "sub/a.bin"), c.Tells) << c.Lines;
}

}  // namespace
}  // namespace pc::dos
