/*
 * Checks how the configuration file is read into a session's scan settings and port, and how it is
 * written back. Each case builds a TestRig with a directory of its own, puts a file there, runs
 * LoadConfiguration or SaveConfiguration and compares the five values or the bytes. Loading
 * answers with a bool that tells whether the file was there, not whether its fields were good;
 * saving reports a failure by throwing FatalError. The later tests cover names, unreadable files
 * and symbolic links.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using test::TestRig;

// Gathers the five values, which the session keeps in two places, so that one comparison covers
// them and a failure concerns the whole set.
struct Values {
  std::string lower, upper, increment, pause, port;
  bool operator==(const Values&) const = default;
};

// The order is that of the fields in the file: the four scan texts, then the port.
Values ValuesOf(const RigState& rig) {
  return {rig.scan.lower, rig.scan.upper, rig.scan.increment, rig.scan.pause, rig.port};
}

// What start-up holds before the file is read.
const Values kStartUp = {".030", "30.0", "1", "0.5", "1"};

struct LoadCase {
  const char* name;
  std::string content;
  Values expected;
};

// A field that is empty, binary or far too long leaves its start-up value alone, while a scan text
// such as "abc" is stored as it is. The port is stricter: anything but exactly "1" or "2" gives
// "1", so " 2" and "22" do too. The binary case states its length of 15 because the text holds a
// zero byte, at which a plain literal would end.
const std::vector<LoadCase> kLoadCases = {
    {"first run file", ".030,30.0,1,0.5,1\r\n", kStartUp},
    {"all five fields", "1.8,2.0,5,1.0,2\r\n", {"1.8", "2.0", "5", "1.0", "2"}},
    {"what follows the fifth field is ignored",
     "1.8,2.0,5,1.0,2,9,9\r\n3,3,3,3,1\r\n",
     {"1.8", "2.0", "5", "1.0", "2"}},
    {"fewer fields keep the rest", "7.0,7.3\r\n", {"7.0", "7.3", "1", "0.5", "1"}},
    {"empty file", "", kStartUp},
    {"line feeds end fields too", "3.5\n3.8\n2\n1\n2\n", {"3.5", "3.8", "2", "1", "2"}},
    {"carriage returns alone", "3.5\r3.8\r2\r1\r2\r", {"3.5", "3.8", "2", "1", "2"}},
    {"no line end at the end of the file", ".1,.2,.3,.4,2", {".1", ".2", ".3", ".4", "2"}},
    {"scan fields stored as texts without a check", " 1.0,abc,-5,x,2\r\n", {" 1.0", "abc", "-5", "x", "2"}},
    {"a port that is not 1 or 2 is COM1", " 1.0,abc,-5,x,COM3\r\n", {" 1.0", "abc", "-5", "x", "1"}},
    {"port 3", "1.8,2.0,5,1.0,3\r\n", {"1.8", "2.0", "5", "1.0", "1"}},
    {"port 0", "1.8,2.0,5,1.0,0\r\n", {"1.8", "2.0", "5", "1.0", "1"}},
    {"port with a blank", "1.8,2.0,5,1.0, 2\r\n", {"1.8", "2.0", "5", "1.0", "1"}},
    {"port 22", "1.8,2.0,5,1.0,22\r\n", {"1.8", "2.0", "5", "1.0", "1"}},
    {"empty fields keep their values", ",,,,2\r\n", {".030", "30.0", "1", "0.5", "2"}},
    {"binary fields keep their values",
     std::string("\x01\x02\0\xff,2.5,\x7f,,\x1b\r\n", 15),
     {".030", "2.5", "1", "0.5", "1"}},
    {"a runaway first field", std::string(1 << 20, 'x'), kStartUp},
    {"a runaway field after good ones",
     "1.0,2.0," + std::string(1 << 20, '9') + ",0.5,1\r\n",
     {"1.0", "2.0", "1", "0.5", "1"}},
};

TEST(LoadConfiguration, FieldsOfTheFile) {
  for (const LoadCase& c : kLoadCases) {
    SCOPED_TRACE(c.name);
    TestRig rig;
    // Gives the port a known start, so that the "1" expected where the file has no fifth field is
    // the value kept from here.
    rig.session->rig.port = "1";
    rig.directory.Write(kConfigFileName, c.content);
    // An empty file counts as there as well, so the result is true in every one of these cases.
    EXPECT_TRUE(LoadConfiguration(*rig.session));
    EXPECT_EQ(ValuesOf(rig.session->rig), c.expected);
  }
}

// The widest input field holds 60 characters: a field that long is taken,
// one longer keeps its start-up value.
TEST(LoadConfiguration, FieldsUpToTheWidestInputField) {
  const std::string sixty(60, '7');
  const std::string sixtyOne(61, '9');
  // A field that is too long is skipped by itself: with 61 characters in the second one, the upper
  // limit stays 30.0 but 5, 1.0 and 2 behind it are still taken. The last two cases end without a
  // line end, where the same limit must hold.
  const std::vector<LoadCase> cases = {
      {"a field of 60 characters", sixty + ",2.0,5,1.0,2\r\n", {sixty, "2.0", "5", "1.0", "2"}},
      {"a field of 61 characters", "1.0," + sixtyOne + ",5,1.0,2\r\n", {"1.0", "30.0", "5", "1.0", "2"}},
      {"a last field of 60 characters", "1.0,2.0,5," + sixty, {"1.0", "2.0", "5", sixty, "1"}},
      {"a last field of 61 characters", "1.0,2.0,5," + sixtyOne, {"1.0", "2.0", "5", "0.5", "1"}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestRig rig;
    rig.session->rig.port = "1";
    rig.directory.Write(kConfigFileName, c.content);
    EXPECT_TRUE(LoadConfiguration(*rig.session));
    EXPECT_EQ(ValuesOf(rig.session->rig), c.expected);
  }
}

// Both count as no file: the result is false and the values stay. A directory needs its own case
// because its name is found in the listing.
TEST(LoadConfiguration, MissingFileOrADirectoryOfThatName) {
  TestRig missing;
  missing.session->rig.port = "1";
  EXPECT_FALSE(LoadConfiguration(*missing.session));
  EXPECT_EQ(ValuesOf(missing.session->rig), kStartUp);

  TestRig directory;
  directory.session->rig.port = "1";
  std::filesystem::create_directory(directory.directory.path() + "/" + kConfigFileName);
  EXPECT_FALSE(LoadConfiguration(*directory.session));
  EXPECT_EQ(ValuesOf(directory.session->rig), kStartUp);
}

TEST(LoadConfiguration, NameFoundWithoutRegardToCase) {
  TestRig rig;
  // On a file system that tells upper from lower case, opening the usual name directly would not
  // find this file.
  rig.directory.Write("velmaro.cnf", "1,2,3,4,2\r\n");
  EXPECT_TRUE(LoadConfiguration(*rig.session));
  EXPECT_EQ(ValuesOf(rig.session->rig), (Values{"1", "2", "3", "4", "2"}));
}

// Files that list the configuration but cannot read it.
class UnreadableFiles : public PosixFiles {
 public:
  // Only reading is replaced. Looking up the name still goes through PosixFiles and finds the real
  // file, which gives the mix of found and unreadable.
  bool ReadTextFile(const std::string& path, std::string&, std::string& error) override {
    error = "cannot read " + path + ": Permission denied";
    return false;
  }
};

TEST(LoadConfiguration, FileThatCannotBeReadCountsAsThereAndKeepsTheValues) {
  TestRig rig;
  UnreadableFiles files;
  Platform platform = rig.platform;
  // The parts are given by position, all taken from the rig except the files. The session built on
  // it is declared after the files and so is destroyed before them.
  Platform unreadable{platform.terminal, platform.keyboard, platform.clock, platform.waiter,
                      platform.tone,     files,             platform.links, platform.ticker};
  Session session(unreadable, TestRig::DefaultOptions());
  session.rig.port = "1";
  rig.directory.Write(kConfigFileName, "1,2,3,4,2\r\n");
  // True although nothing was read: a file that is there but unreadable must not look like a
  // missing one.
  EXPECT_TRUE(LoadConfiguration(session));
  EXPECT_EQ(ValuesOf(session.rig), kStartUp);
}

TEST(SaveConfiguration, FirstRunBytesAndChangedValues) {
  TestRig rig;
  RigState& state = rig.session->rig;
  state.port = "1";
  SaveConfiguration(*rig.session);
  EXPECT_EQ(rig.directory.Read(kConfigFileName), ".030,30.0,1,0.5,1\r\n");

  // The second save meets the file of the first, so it tests replacing as well as creating.
  state.scan = ScanSettings{"7.000", "7.300", "2.5", "1", };
  state.port = "2";
  SaveConfiguration(*rig.session);
  EXPECT_EQ(rig.directory.Read(kConfigFileName), "7.000,7.300,2.5,1,2\r\n");
  // Replaced, with no temporary file left behind.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(rig.directory.path())) {
    EXPECT_EQ(entry.path().filename(), kConfigFileName);
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// The second rig has a directory and session of its own, so the values can reach it only through
// the bytes. All five differ from the start-up values, so a field that was not read back would
// show.
TEST(SaveConfiguration, WhatIsSavedIsReadBack) {
  TestRig first;
  first.session->rig.scan = ScanSettings{"144.0", "146.0", "12.5", "2"};
  first.session->rig.port = "2";
  SaveConfiguration(*first.session);
  const std::string bytes = first.directory.Read(kConfigFileName);

  TestRig second;
  second.directory.Write(kConfigFileName, bytes);
  ASSERT_TRUE(LoadConfiguration(*second.session));
  EXPECT_EQ(ValuesOf(second.session->rig), (Values{"144.0", "146.0", "12.5", "2", "2"}));
}

TEST(SaveConfiguration, FailureEndsTheProgramWithItsReason) {
  TestRig rig;
  rig.session->rig.port = "1";
  // A directory that has the file's name makes the save fail, since a file cannot take its place.
  std::filesystem::create_directory(rig.directory.path() + "/" + kConfigFileName);
  try {
    SaveConfiguration(*rig.session);
    // Reached only if the save returns normally, which would hide the failure from the user.
    FAIL() << "no failure reported";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.status, 1);
    EXPECT_NE(error.message.find("not saved"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(kConfigFileName), std::string::npos) << error.message;
  }
}

// A VELMARO.CNF that is a symbolic link: the file it points to is replaced
// and the link stays, also when the file is not there yet.
TEST(SaveConfiguration, ALinkStaysAndItsFileIsReplaced) {
  // link is stored as given and targetExists tells whether the target has old content before the
  // save.
  struct Case {
    const char* name;
    const char* link;     // what VELMARO.CNF points to
    const char* target;   // the file written, from the test's directory
    bool targetExists;
  };
  const Case cases[] = {
      {"a relative link", "store/settings.cnf", "store/settings.cnf", true},
      {"a link to a link", "store/second", "store/settings.cnf", true},
      {"a link to a file not yet there", "store/settings.cnf", "store/settings.cnf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRig rig;
    rig.session->rig.port = "2";
    std::filesystem::create_directory(rig.directory.path() + "/store");
    if (c.targetExists) rig.directory.Write(c.target, "1,2,3,4,1\r\n");
    // The target of a link is resolved from the directory that holds the link, so "settings.cnf"
    // here means store/settings.cnf. The chain is then VELMARO.CNF, store/second,
    // store/settings.cnf.
    if (std::string(c.link) == "store/second") std::filesystem::create_symlink("settings.cnf", "store/second");
    // The bare name works only because the rig's directory is the current one while the rig lives.
    std::filesystem::create_symlink(c.link, kConfigFileName);

    SaveConfiguration(*rig.session);
    // Reading alone would not show a link replaced by a plain file, as the bytes would be the
    // same; hence the look at the link itself and at where it points.
    EXPECT_TRUE(std::filesystem::is_symlink(kConfigFileName));
    EXPECT_EQ(std::filesystem::read_symlink(kConfigFileName), c.link);
    EXPECT_EQ(rig.directory.Read(c.target), ".030,30.0,1,0.5,2\r\n");
    EXPECT_EQ(rig.directory.Read(kConfigFileName), ".030,30.0,1,0.5,2\r\n");
    // The search goes into store as well, because a temporary file could be left beside the target
    // and not only beside the link.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(rig.directory.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }
}

}  // namespace
}  // namespace velmaro
