// Host names to DOS names: the conversion table, the properties every listing keeps (valid,
// upper case, unique, only allowed characters), alias stability, and aliases leading back to
// their host files through path resolution.
#include <algorithm>
#include <map>
#include <set>

#include "pc/dos/names.h"
#include "tests/dos/dos_fixture.h"

namespace kl_dos_test {
namespace {

using pc::dos::DosNamesOf;
using pc::dos::NameEntry;

// The fixture directory of the table: host name -> DOS name (UTF-8 for readability).
const std::vector<std::pair<std::string, std::string>> kNameTable = {
    {"Makefile", "MAKEFILE"},                     // valid 8.3, mixed case
    {"NOTES", "NOTES"},
    {"notes.md", "NOTES.MD"},
    {"čaj.txt", "ČAJ.TXT"},                      // Slovak letters of the code page
    {"Ťava", "ŤAVA"},
    {"žltý.doc", "ŽLTÝ.DOC"},
    {"README.TXT", "README~1.TXT"},               // case-only twins: both aliased,
    {"readme.txt", "README~2.TXT"},               // numbered in host-name order
    {"a b.txt", "AB~2.TXT"},                      // blank dropped; ~1 is taken below
    {"ab~1.txt", "AB~1.TXT"},                     // a valid name that looks like an alias
    {"x;rm -rf", "X_RM-R~1"},                     // shell metacharacters never reach DOS
    {"a&b(1).txt", "A_B_1_~1.TXT"},
    {"$(reboot)`id`.sh", "__REBO~1.SH"},
    {"日本語.txt", "___~1.TXT"},                 // outside the code page
    {"naïve€.txt", "NAïVE_~1.TXT"},               // ï has no capital in the code page
    {"\xff\xfe.bin", "__~1.BIN"},                 // not UTF-8 at all
    {".bashrc", "BASHRC~1"},                      // dot files: leading dots dropped
    {".config.json", "CONFIG~1.JSO"},
    {"...", "_~1"},
    {"verylongname.text", "VERYLO~1.TEX"},
    {"archive.tar.gz", "ARCHIV~1.GZ"},
    {"abc.", "ABC~1"},
    {"tab\there", "TAB_HE~1"},
    {"quote'\"q.txt", "QUOTE_~1.TXT"},
    {"semi;.c", "SEMI_~1.C"},
    {"longname01.txt", "LONGNA~1.TXT"},           // many collisions: the base shrinks at ~10
    {"longname02.txt", "LONGNA~2.TXT"},
    {"longname03.txt", "LONGNA~3.TXT"},
    {"longname04.txt", "LONGNA~4.TXT"},
    {"longname05.txt", "LONGNA~5.TXT"},
    {"longname06.txt", "LONGNA~6.TXT"},
    {"longname07.txt", "LONGNA~7.TXT"},
    {"longname08.txt", "LONGNA~8.TXT"},
    {"longname09.txt", "LONGNA~9.TXT"},
    {"longname10.txt", "LONGN~10.TXT"},
    {"longname11.txt", "LONGN~11.TXT"},
};

std::vector<std::string> HostNames() {
  std::vector<std::string> names;
  for (const auto& [host, dos] : kNameTable) names.push_back(host);
  return names;
}

// What no DOS name may ever hold, whatever the host name was.
void ExpectObeysNamingRules(const std::vector<NameEntry>& entries) {
  std::set<std::string> seen;
  for (const auto& e : entries) {
    SCOPED_TRACE(e.HostName);
    ASSERT_FALSE(e.DosName.empty());
    EXPECT_TRUE(pc::dos::IsValidDosName(e.DosName)) << e.DosName;
    EXPECT_EQ(pc::dos::FoldName(e.DosName), e.DosName);
    for (const char c : e.DosName) {
      const auto code = static_cast<uint8_t>(c);
      const bool allowed = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') ||
                           std::string_view("_-~!.").find(c) != std::string_view::npos ||
                           (code >= 0x80 && pc::CodePageIsLetter(code));
      EXPECT_TRUE(allowed) << int(code);
      EXPECT_EQ(std::string_view(" \t\n;&|<>()$`'\"\\*?[]{}#=%^,/:").find(c), std::string_view::npos);
    }
    EXPECT_TRUE(seen.insert(pc::dos::FoldName(e.DosName)).second) << "duplicate " << e.DosName;
  }
}

TEST(DosNames, HostNamesBecomeTheirTableNames) {
  const auto entries = DosNamesOf(HostNames());
  ASSERT_EQ(entries.size(), kNameTable.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].HostName, kNameTable[i].first);
    EXPECT_EQ(pc::CodePageToUtf8(entries[i].DosName), kNameTable[i].second) << kNameTable[i].first;
    EXPECT_EQ(entries[i].Aliased, kNameTable[i].second.find('~') != std::string::npos &&
                                      kNameTable[i].first != "ab~1.txt");
  }
  ExpectObeysNamingRules(entries);
}

TEST(DosNames, AliasesDoNotDependOnDirectoryOrderOrUnrelatedNames) {
  auto names = HostNames();
  const auto first = DosNamesOf(names);
  std::map<std::string, std::string> byHost;
  for (const auto& e : first) byHost[e.HostName] = e.DosName;

  std::reverse(names.begin(), names.end());
  names.push_back("zzz unrelated name.txt");
  names.push_back("another one");
  for (const auto& e : DosNamesOf(names)) {
    if (byHost.count(e.HostName)) {
      EXPECT_EQ(e.DosName, byHost[e.HostName]) << e.HostName;
    }
  }
}

TEST(DosNames, ThousandsOfCollisionsStayValidAndDistinct) {
  std::vector<std::string> names;
  for (int i = 0; i < 12000; ++i) names.push_back("same prefix " + std::to_string(i) + ".txt");
  for (int i = 0; i < 200; ++i) names.push_back("SAMEPR~" + std::to_string(i + 1) + ".TXT");
  const auto entries = DosNamesOf(names);
  ExpectObeysNamingRules(entries);
}

TEST(DosNames, ValidNameChecks) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"README.TXT", true}, {"A", true}, {"ABCDEFGH.IJK", true}, {"A-B_C~1!.X", true},
      {Cp("ŠŤÚ.ÁÉ"), true}, {"ABCDEFGHI", false}, {"A.ABCD", false}, {"A.", false}, {".A", false},
      {"A.B.C", false}, {"A B", false}, {"A;B", false}, {"", false}, {"A*", false}, {"A\\B", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(pc::dos::IsValidDosName(name), valid) << name;
}

class DosNamesOnDisk : public DosTest {};

TEST_F(DosNamesOnDisk, EveryDosNameLeadsBackToItsHostFileOnEveryListing) {
  for (const auto& [host, dos] : kNameTable) WriteFile(host, host);
  std::map<std::string, std::string> firstListing;
  for (int round = 0; round < 2; ++round) {
    pc::dos::ResetProcessState();  // the second listing is read afresh
    pc::dos::FindRecord rec;
    std::map<std::string, std::string> listing;
    for (auto s = pc::dos::FindFirst("D:\\*.*", 0x3F, rec); s == pc::dos::Error::None;
         s = pc::dos::FindNext(rec)) {
      if (rec.Attr & pc::dos::kVolumeLabel) continue;
      listing[rec.Name] = "";
    }
    ASSERT_EQ(listing.size(), kNameTable.size());
    for (auto& [dosName, hostPath] : listing) {
      const auto resolved = pc::dos::HostPath("D:\\" + dosName);
      ASSERT_TRUE(resolved.Ok()) << dosName;
      hostPath = resolved.Value;
      // Case does not matter in DOS paths.
      std::string lower = dosName;
      for (auto& c : lower) c = static_cast<char>(pc::CodePageLower(static_cast<uint8_t>(c)));
      EXPECT_EQ(pc::dos::HostPath("d:\\" + lower).Value, hostPath) << dosName;
      // And the DOS form of that host path is the name again.
      EXPECT_EQ(pc::dos::DosPathOf(hostPath).value_or(""), "D:\\" + dosName);
    }
    for (const auto& [host, dos] : kNameTable) {
      EXPECT_EQ(listing[Cp(dos)], Host(host)) << host;
    }
    if (round == 0) {
      firstListing = listing;
    } else {
      EXPECT_EQ(listing, firstListing);
    }
  }
}

}  // namespace
}  // namespace kl_dos_test
