/*
 * Checks the wildcard file search: one call begins it with a pattern and an attribute mask, and
 * later calls fetch further matches until an end code comes back. A FileSearch carries the state
 * from call to call, which is why the later calls can pass an empty pattern. All tests but the
 * last run on a made-up directory that also records how it was asked, so they can check how often
 * it was listed as well as which names came back; the last one uses real files.
 */
#include "screen/file_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/test_rig.h"

namespace velmaro {
namespace {

// The size of the name field: twelve characters and a zero byte.
const std::string kBlanks(13, ' ');

// A directory with a fixed order, or a listing that fails.
class ListedFiles : public PosixFiles {
 public:
  bool ListDirectory(const std::string& directory, const std::function<bool(const std::string&)>& wanted,
                     std::vector<DirectoryEntry>& out, int& errorCode) override {
    listed.push_back(directory);
    out.clear();
    for (const DirectoryEntry& entry : entries) {
      // Calling an empty std::function throws, so a listing without a filter takes every entry
      // instead.
      if (!wanted || wanted(entry.name)) out.push_back(entry);
    }
    asked += out.size();
    // The entries are handed over even when failure is set; the code and the return value are what
    // mark the listing as failed.
    errorCode = failure;
    return failure == 0;
  }
  // A name is there as written when an entry of that exact name is listed.
  bool FindEntry(const std::string& path, DirectoryEntry& entry, int& errorCode) override {
    looked.push_back(path);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
    // name.
    const std::string base = path.substr(path.rfind('/') + 1);
    for (const DirectoryEntry& listedEntry : entries) {
      // A set failure hides the entries, so a lookup fails with the same code as a listing.
      if (failure == 0 && listedEntry.name == base) {
        entry = listedEntry;
        errorCode = 0;
        return true;
      }
    }
    errorCode = failure != 0 ? failure : ENOENT;
    return false;
  }
  std::vector<DirectoryEntry> entries;
  int failure = 0;
  std::vector<std::string> listed;
  std::vector<std::string> looked;
  // Entries whose kind the listing was asked for.
  std::size_t asked = 0;
};

// The first two flags tell a regular file from a directory; the third marks a name with a leading
// point as hidden.
DirectoryEntry File(const std::string& name) { return {name, true, false, name[0] == '.', false}; }
DirectoryEntry Dir(const std::string& name) { return {name, false, true, name[0] == '.', false}; }

struct Found {
  std::vector<std::string> names;  // cut at the zero byte
  int endCode = 0;
};

// Lists every match the way the file chooser does.
Found ListAll(Files& files, const std::string& pattern, int mask) {
  // One object serves the whole walk, since a find-next continues what the find-first left in it.
  FileSearch search;
  Found found;
  for (int mode = kFindFirst;; mode = kFindNext) {
    // A match overwrites both the field and the attributes, so they are set afresh each round.
    // Blanks still there after the final call show that it left the name alone.
    std::string name = kBlanks;
    int attributes = mask;
    int result = -1;
    FindFile(files, search, pattern + '\0', attributes, name, mode, result);
    if (result != 0) {
      found.endCode = result;
      EXPECT_EQ(name, kBlanks);
      return found;
    }
    found.names.push_back(name.substr(0, name.find('\0')));
  }
}

TEST(FindFile, MatchesInDirectoryOrderWithoutRegardToCase) {
  ListedFiles files;
  files.entries = {File("B.MEM"), File("velmaro.mem"), File("notes.txt"), File("A.Mem"), File("MEM"),
                   File("X.MEMO")};
  const Found found = ListAll(files, "*.MEM", 32);
  // MEM lacks the point and X.MEMO has a letter too many, so neither matches; the others keep the
  // order and spelling of the listing.
  EXPECT_EQ(found.names, (std::vector<std::string>{"B.MEM", "velmaro.mem", "A.Mem"}));
  EXPECT_EQ(found.endCode, kFindNoMore);
  // A pattern without a directory lists the current one, and does so once for the whole walk.
  EXPECT_EQ(files.listed, (std::vector<std::string>{"."}));
}

TEST(FindFile, PatternsAndKindsOfEntries) {
  ListedFiles files;
  files.entries = {File("ABC.MEM"),  File("AB.MEM"),       File(".HIDDEN.MEM"),
                   Dir("DIR.MEM"),   Dir(".HDIR.MEM"),     File("TWELVE45.MEM"),
                   File("THIRTEEN.MEM1"), File("LONGERNAME.MEM"), {"FIFO.MEM", false, false, false, false}};
  struct Case {
    std::string pattern;
    int mask;
    std::vector<std::string> names;
  };
  // The mask adds kinds to the plain files: 2 lets in hidden names, 16 directories, and .HDIR.MEM
  // needs both, hence 18; 32 and 1 change nothing. THIRTEEN.MEM1 and LONGERNAME.MEM have 13 and 14
  // characters, more than the field takes beside its zero, and are left out even for a lone star.
  // FIFO.MEM is neither file nor directory and does not appear under any of these masks.
  const std::vector<Case> cases = {
      {"*.MEM", 0, {"ABC.MEM", "AB.MEM", "TWELVE45.MEM"}},
      {"*.MEM", 32 | 1, {"ABC.MEM", "AB.MEM", "TWELVE45.MEM"}},
      {"*.MEM", 2, {"ABC.MEM", "AB.MEM", ".HIDDEN.MEM", "TWELVE45.MEM"}},
      {"*.MEM", 16, {"ABC.MEM", "AB.MEM", "DIR.MEM", "TWELVE45.MEM"}},
      {"*.MEM", 18, {"ABC.MEM", "AB.MEM", ".HIDDEN.MEM", "DIR.MEM", ".HDIR.MEM", "TWELVE45.MEM"}},
      {"??.MEM", 0, {"AB.MEM"}},
      {"a?c.m*", 0, {"ABC.MEM"}},
      {"*", 0, {"ABC.MEM", "AB.MEM", "TWELVE45.MEM"}},
      {"*E*", 0, {"ABC.MEM", "AB.MEM", "TWELVE45.MEM"}},
      {"abc.mem", 0, {"ABC.MEM"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " mask " + std::to_string(c.mask));
    const Found found = ListAll(files, c.pattern, c.mask);
    EXPECT_EQ(found.names, c.names);
    EXPECT_EQ(found.endCode, kFindNoMore);
  }
}

TEST(FindFile, APlainNameIsTriedAsWrittenAndListedForOnlyWhenItIsNotThere) {
  ListedFiles files;
  files.entries = {File("notes.txt"), File("velmaro.cnf"), File("VELMARO.CNF"), Dir("SUB.MEM"),
                   File("sub.mem")};
  // Found as written: nothing listed, until a find-next asks for the other spellings.
  FileSearch search;
  std::string name = kBlanks;
  int attributes = 0;
  int result = -1;
  FindFile(files, search, std::string("VELMARO.CNF\0", 12), attributes, name, kFindFirst, result);
  EXPECT_EQ(result, 0);
  // Eleven characters, the zero byte and one blank make up the 13.
  EXPECT_EQ(name, std::string("VELMARO.CNF\0 ", 13));
  EXPECT_EQ(attributes, kAttrArchive);
  EXPECT_TRUE(files.listed.empty());
  EXPECT_EQ(files.looked, (std::vector<std::string>{"VELMARO.CNF"}));
  // Now the directory is read. VELMARO.CNF matches there as well but has already been returned, so
  // it is passed over and velmaro.cnf comes next.
  FindFile(files, search, "", attributes, name, kFindNext, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(name.substr(0, name.find('\0')), "velmaro.cnf");
  FindFile(files, search, "", attributes, name, kFindNext, result);
  EXPECT_EQ(result, kFindNoMore);
  // Both find-next calls drew on the same listing.
  EXPECT_EQ(files.listed.size(), 1u);

  struct Case {
    std::string pattern;
    int mask;
    std::vector<std::string> names;
    std::size_t listings;
  };
  // An exact spelling comes first, so VELMARO.CNF precedes velmaro.cnf although it is listed
  // later. Velmaro.Cnf has no exact entry, and there the order of the listing holds.
  const std::vector<Case> cases = {
      {"VELMARO.CNF", 0, {"VELMARO.CNF", "velmaro.cnf"}, 1},
      {"Velmaro.Cnf", 0, {"velmaro.cnf", "VELMARO.CNF"}, 1},
      // A directory of the name is not what was asked for: the listing finds the file.
      {"SUB.MEM", 0, {"sub.mem"}, 1},
      {"SUB.MEM", 16, {"SUB.MEM", "sub.mem"}, 1},
      {"MISSING.MEM", 0, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " mask " + std::to_string(c.mask));
    // The same files object serves every case, so its record is emptied to count the listings of
    // this one alone.
    files.listed.clear();
    const Found found = ListAll(files, c.pattern, c.mask);
    EXPECT_EQ(found.names, c.names);
    // Finding nothing at all and running out after some matches are different codes.
    EXPECT_EQ(found.endCode, c.names.empty() ? kFindNoMatch : kFindNoMore);
    EXPECT_EQ(files.listed.size(), c.listings);
  }
}

TEST(FindFile, AListingAsksTheKindOfMatchingNamesOnly) {
  ListedFiles files;
  for (int i = 0; i < 5000; ++i) files.entries.push_back(File("LOG" + std::to_string(i) + ".TXT"));
  files.entries.push_back(File("RADIO.MEM"));
  const Found found = ListAll(files, "*.MEM", 32);
  EXPECT_EQ(found.names, (std::vector<std::string>{"RADIO.MEM"}));
  // Of 5001 entries the filter lets one through. If it were applied only after the listing, the
  // kind of all 5001 would be asked for, which on a real directory can cost a system call for each
  // name.
  EXPECT_EQ(files.asked, 1u);
}

TEST(FindFile, NameFieldAndAttributesOfAMatch) {
  ListedFiles files;
  files.entries = {File("TWELVE45.MEM"), File("A.MEM"), Dir("SUB")};
  FileSearch search;
  std::string name = kBlanks;
  int attributes = 16;
  int result = -1;
  // The pattern ends at its zero byte; the text behind it does not keep the star from matching.
  FindFile(files, search, std::string("*\0ignored", 9), attributes, name, kFindFirst, result);
  EXPECT_EQ(result, 0);
  // Twelve characters and the zero fill the field exactly, the longest name it can hold.
  EXPECT_EQ(name, std::string("TWELVE45.MEM\0", 13));
  EXPECT_EQ(attributes, kAttrArchive);

  name = kBlanks;
  FindFile(files, search, "", attributes, name, kFindNext, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(name.substr(0, 6), std::string("A.MEM\0", 6));
  EXPECT_EQ(name.size(), 13u);

  // By now attributes holds the value of the last match and not the 16 passed at the start, yet
  // the directory is still found: the mask that counts is the one given to find-first.
  FindFile(files, search, "", attributes, name, kFindNext, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(name.substr(0, 4), std::string("SUB\0", 4));
  EXPECT_EQ(attributes, kAttrDirectory);
}

TEST(FindFile, FailuresComeBackAsCodesAndFindNextThenReportsNoMore) {
  struct Case {
    int failure;
    std::vector<DirectoryEntry> entries;
    int firstCode;
  };
  // ENOENT and ENOTDIR both come back as a bad path, EACCES has a code of its own, and the two
  // remaining errors share one. A listing that works but holds nothing suitable is reported as no
  // match.
  const std::vector<Case> cases = {
      {0, {}, kFindNoMatch},
      {0, {File("OTHER.TXT")}, kFindNoMatch},
      {ENOENT, {}, kFindBadPath},
      {ENOTDIR, {}, kFindBadPath},
      {EACCES, {}, 256 + 5},
      {EIO, {}, 256 + 83},
      {ENXIO, {}, 256 + 83},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    ListedFiles files;
    files.failure = c.failure;
    files.entries = c.entries;
    FileSearch search;
    std::string name = kBlanks;
    int attributes = 0;
    int result = -1;
    FindFile(files, search, std::string("*.MEM\0", 6), attributes, name, kFindFirst, result);
    EXPECT_EQ(result, c.firstCode);
    EXPECT_EQ(name, kBlanks);
    EXPECT_EQ(attributes, 0);
    // Asked twice, to show that a find-next after a failure neither starts a search nor changes
    // its answer.
    for (int i = 0; i < 2; ++i) {
      FindFile(files, search, "", attributes, name, kFindNext, result);
      EXPECT_EQ(result, kFindNoMore);
      EXPECT_EQ(name, kBlanks);
    }
  }
  // A find-next with no search begun at all.
  ListedFiles files;
  // A search object that has never been used has to behave like one that is finished.
  FileSearch fresh;
  std::string name = kBlanks;
  int attributes = 0;
  int result = -1;
  FindFile(files, fresh, "", attributes, name, kFindNext, result);
  EXPECT_EQ(result, kFindNoMore);
}

TEST(FindFile, OnTheRealFileSystem) {
  test::TestRig rig;
  rig.directory.Write("velmaro.cnf", "x");
  rig.directory.Write("Radio.Mem", "x");
  ASSERT_EQ(::mkdir((rig.directory.path() + "/sub").c_str(), 0755), 0);
  rig.directory.Write("sub/IN.MEM", "x");

  std::string name = kBlanks;
  int attributes = 0;
  int result = -1;
  // The start-up test for the configuration file, on the shared search area.
  FindFile(rig.files, std::string("VELMARO.CNF\0", 12), attributes, name, kFindFirst, result);
  EXPECT_EQ(result, 0);
  // The file was written in small letters and asked for in capitals; the name comes back in the
  // file's own spelling.
  EXPECT_EQ(name.substr(0, name.find('\0')), "velmaro.cnf");
  FindFile(rig.files, "", attributes, name, kFindNext, result);
  EXPECT_EQ(result, kFindNoMore);

  EXPECT_EQ(ListAll(rig.files, "*.mem", 32).names, (std::vector<std::string>{"Radio.Mem"}));
  // The directory part steers the search but is not part of the name that comes back.
  EXPECT_EQ(ListAll(rig.files, "sub/*.MEM", 32).names, (std::vector<std::string>{"IN.MEM"}));
  EXPECT_EQ(ListAll(rig.files, rig.directory.path() + "/sub/*", 0).names,
            (std::vector<std::string>{"IN.MEM"}));
  EXPECT_EQ(ListAll(rig.files, "nowhere/*.MEM", 32).endCode, kFindBadPath);
  // A regular file cannot be listed as a directory, so this counts as a bad path just as a missing
  // directory does.
  EXPECT_EQ(ListAll(rig.files, "velmaro.cnf/*", 32).endCode, kFindBadPath);
  // Here the directory itself can be listed, so a pattern that fits nothing gives the no-match
  // code instead.
  EXPECT_EQ(ListAll(rig.files, "*.XYZ", 32).endCode, kFindNoMatch);
}

}  // namespace
}  // namespace velmaro
