/*
 * Exercises the memory file, a table of 22 records of 50 bytes, from the single fields of a record
 * up to loading, storing and closing. The checks compare the table in the session with the bytes
 * on disk, since a load fills the table and a store writes one record of it back. One fixture
 * works on ordinary files in the rig's directory; the other puts a file layer in between that
 * fails on request. A store needs a successful load before it, and a failed load leaves no file
 * open.
 */
#include "memory/memory_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "state/memory_state.h"
#include "state/session.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

const std::string kEmptyFile(1100, '\0');

// count bytes of a recognisable pattern, different for every offset.
std::string Pattern(std::size_t count, char base = 'a') {
  // The letters repeat after 23, which does not divide 50, so neighbouring records start
  // differently: offset 0 gives a, offset 50 gives e (50 % 23 = 4), offset 100 gives i. A record
  // read from its neighbour's place shows up.
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(base + static_cast<char>(i % 23));
  return bytes;
}

std::string RecordBytes(const MemoryRecord& record) { return {record.bytes.begin(), record.bytes.end()}; }

TEST(MemoryRecord, FieldsStandAtTheirOffsetsAndAreFilledOrCut) {
  MemoryRecord record;
  record.SetFreqDigits("00014250000");
  record.SetVfoDigit("1");
  record.SetModeDigit("2");
  record.SetComment("DX net");
  record.SetSplitDigit("1");
  // 15 characters go into a field of 11, so the last four are dropped. The widths add up to the
  // whole record: 11 + 1 + 1 + 25 + 1 + 11 = 50.
  record.SetOtherFreqDigits("000142600001234");
  EXPECT_EQ(RecordBytes(record), "00014250000" "1" "2" "DX net                   " "1" "00014260000");
  EXPECT_EQ(record.freqDigits(), "00014250000");
  EXPECT_EQ(record.vfoDigit(), "1");
  EXPECT_EQ(record.modeDigit(), "2");
  EXPECT_EQ(record.comment(), "DX net                   ");
  EXPECT_EQ(record.splitDigit(), "1");
  EXPECT_EQ(record.otherFreqDigits(), "00014260000");

  // Cut after 25 characters; the split digit is the very next byte, so an overrun would change it.
  record.SetComment("A comment typed much longer than the field");
  EXPECT_EQ(record.comment(), "A comment typed much long");
  EXPECT_EQ(record.splitDigit(), "1");
  record.SetModeDigit("");
  EXPECT_EQ(record.modeDigit(), " ");
}

TEST(MemoryRecord, InUseWhenTheFrequencyReadsAboveZero) {
  struct Case {
    std::string digits;
    bool inUse;
  };
  // Leading blanks and a plus sign are accepted, a negative number is not. In the last case a NUL
  // stands second, and the digits after it do not make the record used. Its literal is in two
  // pieces because \0 followed by more digits would be read as one octal escape.
  const std::vector<Case> cases = {
      {std::string(11, '\0'), false}, {"           ", false}, {"00000000000", false}, {"00014250000", true},
      {"   00000001", true},           {"0000000000A", false}, {"-0014250000", false}, {"+0000000100", true},
      {std::string("0\0" "0014250000", 11), false},
  };
  for (const Case& c : cases) {
    MemoryRecord record;
    // The other fields are filled to show that the frequency alone decides.
    record.SetComment("text in another field");
    record.SetOtherFreqDigits("00007050000");
    record.SetFreqDigits(c.digits);
    EXPECT_EQ(record.InUse(), c.inUse) << testing::PrintToString(c.digits);
  }
}

class MemoryFileTest : public ::testing::Test {
 protected:
  // The name is given without .MEM, which the load adds. The error is cleared so that no message
  // of an earlier call can satisfy a check.
  bool Load(const std::string& name) {
    rig.session->memory.memoryFileName = name;
    error.clear();
    return LoadMemoryFile(*rig.session, error);
  }
  MemoryRecord& Memory(int n) { return rig.session->memory.table[static_cast<std::size_t>(n - 1)]; }

  test::TestRig rig;
  std::string error;
};

TEST_F(MemoryFileTest, AMissingFileIsCreatedWith22EmptyRecords) {
  ASSERT_TRUE(Load("VELMARO")) << error;
  EXPECT_EQ(rig.directory.Read("VELMARO.MEM"), kEmptyFile);
  for (int n = 1; n <= kMemoryCount; ++n) {
    EXPECT_EQ(RecordBytes(Memory(n)), std::string(50, '\0'));
    EXPECT_FALSE(Memory(n).InUse());
  }
}

TEST_F(MemoryFileTest, AShortFileGrowsWithNulBytesAndKeepsWhatItHeld) {
  const std::string start = Pattern(120);
  rig.directory.Write("SHORT.MEM", start);
  ASSERT_TRUE(Load("SHORT")) << error;
  const std::string grown = rig.directory.Read("SHORT.MEM");
  // 120 + 980 = 1100. The file held two whole records and 20 bytes of the third, whose other 30
  // bytes become NUL.
  EXPECT_EQ(grown, start + std::string(980, '\0'));
  EXPECT_EQ(RecordBytes(Memory(1)), start.substr(0, 50));
  EXPECT_EQ(RecordBytes(Memory(2)), start.substr(50, 50));
  EXPECT_EQ(RecordBytes(Memory(3)), start.substr(100, 20) + std::string(30, '\0'));
  EXPECT_EQ(RecordBytes(Memory(4)), std::string(50, '\0'));
}

TEST_F(MemoryFileTest, RecordsPast22AreKeptAndAStoreWritesOneRecord) {
  const std::string start = Pattern(30 * 50);
  rig.directory.Write("BIG.MEM", start);
  ASSERT_TRUE(Load("BIG")) << error;
  EXPECT_EQ(rig.directory.Read("BIG.MEM"), start);
  EXPECT_EQ(RecordBytes(Memory(22)), start.substr(21 * 50, 50));

  Memory(5).SetFreqDigits("00007050000");
  Memory(5).SetComment("forty metres");
  // Not stored: the file must not show it after the store of memory 5, and the reload further down
  // must replace it with the old bytes.
  Memory(7).SetComment("changed in the table only");
  ASSERT_TRUE(StoreMemory(*rig.session, 5, error)) << error;
  std::string expected = start;
  expected.replace(4 * 50, 50, RecordBytes(Memory(5)));
  EXPECT_EQ(rig.directory.Read("BIG.MEM"), expected);
  // The comment starts at offset 13 of its record, after 11 frequency digits, the VFO digit and
  // the mode digit.
  EXPECT_EQ(expected.substr(4 * 50 + 13, 25), "forty metres             ");

  // Stores reach the file at once and a reload reads them back.
  ASSERT_TRUE(StoreMemory(*rig.session, 22, error)) << error;
  ASSERT_TRUE(Load("BIG")) << error;
  EXPECT_EQ(Memory(5).comment(), "forty metres             ");
  EXPECT_EQ(RecordBytes(Memory(7)), start.substr(6 * 50, 50));
  // Record 22 is the last of the table; its store must not spill into the bytes from 1100 on.
  EXPECT_EQ(rig.directory.Read("BIG.MEM").substr(22 * 50), start.substr(22 * 50));
}

TEST_F(MemoryFileTest, AFileInAnotherCaseIsThatFile) {
  const std::string start = Pattern(1100, 'A');
  rig.directory.Write("radio.mem", start);
  ASSERT_TRUE(Load("RADIO")) << error;
  EXPECT_EQ(RecordBytes(Memory(1)), start.substr(0, 50));
  EXPECT_FALSE(rig.directory.Exists("RADIO.MEM"));

  // An exact name wins over another case.
  rig.directory.Write("RADIO.MEM", kEmptyFile);
  ASSERT_TRUE(Load("RADIO")) << error;
  EXPECT_EQ(RecordBytes(Memory(1)), std::string(50, '\0'));
}

TEST_F(MemoryFileTest, ALoadClosesTheFileBefore) {
  ASSERT_TRUE(Load("ONE")) << error;
  ASSERT_TRUE(Load("TWO")) << error;
  Memory(1).SetFreqDigits("00014195000");
  ASSERT_TRUE(StoreMemory(*rig.session, 1, error)) << error;
  // The store went to TWO.MEM alone, so a second load has to replace the open file as well as the
  // table.
  EXPECT_EQ(rig.directory.Read("ONE.MEM"), kEmptyFile);
  EXPECT_EQ(rig.directory.Read("TWO.MEM").substr(0, 11), "00014195000");
  CloseMemoryFile(*rig.session);
  EXPECT_EQ(rig.session->memory.file, nullptr);
  EXPECT_FALSE(StoreMemory(*rig.session, 1, error));
  EXPECT_NE(error, "");
}

TEST_F(MemoryFileTest, FilesThatCannotBeOpenedComeBackAsMessages) {
  ASSERT_EQ(::mkdir((rig.directory.path() + "/FOLDER.MEM").c_str(), 0755), 0);
  struct Case {
    std::string name;
    std::string reason;
  };
  // The last name would read as GOOD if it were cut at its NUL, and would then open the file just
  // in use, so it has to be refused as a whole. 300 letters exceed the usual limit of 255 bytes
  // for one file name.
  const std::vector<Case> cases = {
      {"FOLDER", std::strerror(EISDIR)},
      {"NOWHERE/X", std::strerror(ENOENT)},
      {std::string(300, 'N'), std::strerror(ENAMETOOLONG)},
      {"", "no file name given"},
      {std::string("GOOD\0X", 6), "zero byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts with an open file and a used record, so that the checks after the failed
    // load show that both are gone and no old data can be stored under the new name.
    ASSERT_TRUE(Load("GOOD"));
    Memory(3).SetFreqDigits("00014195000");
    EXPECT_FALSE(Load(c.name));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(rig.session->memory.file, nullptr);
    EXPECT_FALSE(Memory(3).InUse());
    std::string storeError;
    EXPECT_FALSE(StoreMemory(*rig.session, 3, storeError));
  }
  // The frequency set in each round was in the table alone, so GOOD.MEM must still be empty.
  EXPECT_EQ(rig.directory.Read("GOOD.MEM"), kEmptyFile);
}


class FaultyFilesTest : public ::testing::Test {
 protected:
  bool Load(const std::string& name) {
    session.memory.memoryFileName = name;
    error.clear();
    return LoadMemoryFile(session, error);
  }

  test::TestRig rig;
  test::FailingFiles files;
  // The rig's own parts, except that files stands in for its file layer. Members are built in the
  // order written and destroyed in reverse, so rig and files must stay above platform, and
  // platform above session.
  Platform platform{rig.terminal, rig.keyboard, rig.clock,  rig.waiter,
                    rig.tone,     files,        rig.links, rig.ticker};
  Session session{platform, test::TestRig::DefaultOptions()};
  std::string error;
};

TEST_F(FaultyFilesTest, AFullDiskFailsTheStoreAndTheFileKeepsItsRecord) {
  const std::string start = Pattern(1100);
  rig.directory.Write("FULL.MEM", start);
  files.writeFailure = ENOSPC;
  // A complete file needs no write to be loaded.
  ASSERT_TRUE(Load("FULL")) << error;
  EXPECT_EQ(files.writes, 0);
  session.memory.table[0].SetFreqDigits("00014195000");
  EXPECT_FALSE(StoreMemory(session, 1, error));
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
  EXPECT_EQ(rig.directory.Read("FULL.MEM"), start);

  // A short file cannot grow: the load fails and leaves nothing open.
  rig.directory.Write("SHORT.MEM", Pattern(70));
  EXPECT_FALSE(Load("SHORT"));
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
  EXPECT_EQ(session.memory.file, nullptr);
  EXPECT_EQ(rig.directory.Read("SHORT.MEM"), Pattern(70));
}

// A file that the load made and could not fill is taken back: neither an
// empty nor a cut file stays. A file that was there stays, even an empty one.
TEST_F(FaultyFilesTest, ANewFileThatCannotBeFilledIsRemoved) {
  struct Case {
    const char* what;
    bool existed;  // the file was there (empty) before the load
    int writeFailure;
    bool partialWrite;
    int readFailure;
  };
  const Case cases[] = {
      {"a full disk", false, ENOSPC, false, 0},
      {"a full disk after half of the records", false, ENOSPC, true, 0},
      {"a quota reached", false, EDQUOT, false, 0},
      {"a read error", false, 0, false, EIO},
      {"an empty file of the user's", true, ENOSPC, false, 0},
      {"an empty file of the user's, half written", true, ENOSPC, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink((rig.directory.path() + "/NEW.MEM").c_str());
    if (c.existed) rig.directory.Write("NEW.MEM", "");
    files.writeFailure = c.writeFailure;
    files.partialWrite = c.partialWrite;
    files.readFailure = c.readFailure;
    EXPECT_FALSE(Load("NEW"));
    // Each case sets one of the two failures, and the one that is not zero gives the expected
    // text.
    EXPECT_NE(error.find(std::strerror(c.writeFailure != 0 ? c.writeFailure : c.readFailure)), std::string::npos)
        << error;
    EXPECT_EQ(session.memory.file, nullptr);
    EXPECT_EQ(rig.directory.Exists("NEW.MEM"), c.existed);
  }
  // With room on the disk the same name makes a whole file.
  files.writeFailure = 0;
  // partialWrite is still true from the last case; without a write error the file comes out whole
  // all the same.
  files.readFailure = 0;
  ::unlink((rig.directory.path() + "/NEW.MEM").c_str());
  ASSERT_TRUE(Load("NEW")) << error;
  EXPECT_EQ(rig.directory.Read("NEW.MEM"), kEmptyFile);
}

// A file without write permission (the fake refuses it to root too, as the
// system refuses it to other users) is opened for reading: its records are
// there, a store says that it is read-only, and the file keeps its bytes.
TEST_F(FaultyFilesTest, AFileWithoutWritePermissionIsReadOnly) {
  // The refusal follows the permission bits: the flag stays set to the end, yet the file opens for
  // writing after the later chmod.
  files.readOnlyRefused = true;
  rig.directory.Write("LOCKED.MEM", Pattern(100));
  ASSERT_EQ(::chmod((rig.directory.path() + "/LOCKED.MEM").c_str(), 0444), 0);
  ASSERT_TRUE(Load("LOCKED")) << error;
  EXPECT_TRUE(session.memory.file->ReadOnly());
  EXPECT_EQ(std::string(session.memory.table[1].bytes.begin(), session.memory.table[1].bytes.end()),
            Pattern(100).substr(kMemoryRecordSize, kMemoryRecordSize));
  EXPECT_FALSE(StoreMemory(session, 1, error));
  EXPECT_NE(error.find("the file is read-only"), std::string::npos) << error;
  EXPECT_EQ(rig.directory.Read("LOCKED.MEM"), Pattern(100));
  // The same file made writable again opens for writing.
  ASSERT_EQ(::chmod((rig.directory.path() + "/LOCKED.MEM").c_str(), 0644), 0);
  EXPECT_TRUE(Load("LOCKED")) << error;
  EXPECT_FALSE(session.memory.file->ReadOnly());
}

TEST_F(FaultyFilesTest, ARefusedOpenIsAMessage) {
  for (int failure : {EACCES, EROFS}) {
    files.openFailure = failure;
    EXPECT_FALSE(Load("VELMARO"));
    EXPECT_NE(error.find(std::strerror(failure)), std::string::npos) << error;
    EXPECT_EQ(session.memory.file, nullptr);
  }
}

// A file that may only be read: its records are loaded as they are (a short
// one does not grow), and a store says that the file is read-only.
TEST_F(FaultyFilesTest, AReadOnlyFileIsReadAndRefusesToStore) {
  for (int failure : {EACCES, EPERM, EROFS}) {
    SCOPED_TRACE(std::strerror(failure));
    files.readWriteFailure = failure;
    // 170 bytes: three records and a part of the fourth, so the sixth, tested below, lies past the
    // end and must be empty.
    const std::string start = Pattern(3 * kMemoryRecordSize + 20);
    rig.directory.Write("LOCKED.MEM", start);
    ASSERT_TRUE(Load("LOCKED")) << error;
    ASSERT_NE(session.memory.file, nullptr);
    EXPECT_TRUE(session.memory.file->ReadOnly());
    EXPECT_EQ(std::string(session.memory.table[1].bytes.begin(), session.memory.table[1].bytes.end()),
              start.substr(kMemoryRecordSize, kMemoryRecordSize));
    EXPECT_FALSE(session.memory.table[5].InUse());
    EXPECT_FALSE(StoreMemory(session, 2, error));
    EXPECT_NE(error.find("the file is read-only"), std::string::npos) << error;
    EXPECT_EQ(rig.directory.Read("LOCKED.MEM"), start);

    // No file of that name: nothing to read, the refusal stands.
    EXPECT_FALSE(Load("MISSING"));
    // The message must give the refusal to open for writing, not say that the file does not exist.
    EXPECT_NE(error.find(std::strerror(failure)), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace velmaro
