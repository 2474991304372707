#include "core/radio_choice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files/posix_files.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

// The rows are picked for the lookups below: "TS-95" begins both TS-950S and TS-950SDX and so is
// ambiguous, while "IC-7301" is one digit away from IC-7300 and draws a suggestion. Changing a
// number, maker or model here changes the messages expected of those tests.
const char kList[] =
    " Rig #  Mfg                    Model                   Version         Status      Macro\n"
    "     1  Hamlib                 Dummy                   20221128.0      Stable      RIG_MODEL_DUMMY\n"
    "  2012  Kenwood                TS-950S                 20230109.1      Stable      RIG_MODEL_TS950S\n"
    "  2013  Kenwood                TS-950SDX               20230109.1      Stable      RIG_MODEL_TS950SDX\n"
    "  3073  Icom                   IC-7300                 20230109.10     Stable      RIG_MODEL_IC7300\n";

class RadioChoiceTest : public ::testing::Test {
 protected:
  // Runs the choice for a command line; the options it gave.
  bool Choose(const std::vector<std::string>& args) {
    // Parsing has to succeed here even for "--speed=fast": that refusal is expected from
    // ChooseRadio, through message. Arguments the parser itself refuses are tested by calling
    // ParseCommandLine directly.
    const CommandLine line = ParseCommandLine(args, {});
    EXPECT_NE(line.action, CommandLine::Action::Fail) << line.message;
    // Without this reset a model, speed or notice left from the previous call could pass for a
    // result of this one. The count in lists is not reset, so a test that needs a fresh count sets
    // it to 0 itself.
    options = SessionOptions{};
    message.clear();
    return ChooseRadio(line.hamlib, files, lister, options, message);
  }

  // The tests also pass the bare file name to mkdir, symlink and lstat, so they depend on this
  // directory being the working directory while they run.
  test::TempDirectory directory;
  PosixFiles files;
  bool rigctldThere = true;
  int lists = 0;
  // The call is counted before the failure check, so a lookup that fails counts too.
  ModelLister lister = [this](std::string& list, std::string& error) {
    ++lists;
    if (!rigctldThere) {
      error = "rigctld (Hamlib) is not on PATH: install it (Debian, Ubuntu: libhamlib-utils)";
      return false;
    }
    list = kList;
    return true;
  };
  SessionOptions options;
  std::string message;
};

TEST_F(RadioChoiceTest, WithoutRigTheProgramIsTheKenwoodOne) {
  ASSERT_TRUE(Choose({"/dev/ttyUSB0"}));
  EXPECT_EQ(options.hamlib.model, 0);
  EXPECT_TRUE(options.hamlib.server.empty());
  EXPECT_EQ(lists, 0);
  EXPECT_FALSE(directory.Exists(kRadioChoiceFileName));
}

TEST_F(RadioChoiceTest, ARigIsRememberedWithItsDeviceAndSpeed) {
  ASSERT_TRUE(Choose({"--rig=ic-7300", "--speed=19200", "/dev/ttyUSB0"}));
  EXPECT_EQ(options.hamlib.model, 3073);
  EXPECT_EQ(options.hamlib.device, "/dev/ttyUSB0");
  EXPECT_EQ(options.hamlib.speed, 19200);
  EXPECT_EQ(directory.Read(kRadioChoiceFileName), "rig=3073\ndevice=/dev/ttyUSB0\nspeed=19200\n");
  // The next run alone starts the same radio, without asking Hamlib again.
  lists = 0;
  // The file holds the number 3073 and not the name typed, which is why no lookup is needed to
  // read it back.
  ASSERT_TRUE(Choose({}));
  EXPECT_EQ(options.hamlib.model, 3073);
  EXPECT_EQ(options.hamlib.device, "/dev/ttyUSB0");
  EXPECT_EQ(options.hamlib.speed, 19200);
  EXPECT_EQ(lists, 0);
  // A device word or a speed replaces the remembered one for the run.
  ASSERT_TRUE(Choose({"--speed=9600", "/dev/ttyUSB1"}));
  EXPECT_EQ(options.hamlib.device, "/dev/ttyUSB1");
  EXPECT_EQ(options.hamlib.speed, 9600);
  // --rig=kenwood goes back, and keeps the device for the next --rig.
  ASSERT_TRUE(Choose({"--rig=Kenwood"}));
  EXPECT_EQ(options.hamlib.model, 0);
  // The device is still ttyUSB0, since ttyUSB1 was given without --rig and held for that run only.
  // The speed line is gone, so the next --rig starts with speed 0, meaning none was given.
  EXPECT_EQ(directory.Read(kRadioChoiceFileName), "rig=kenwood\ndevice=/dev/ttyUSB0\n");
  ASSERT_TRUE(Choose({}));
  EXPECT_EQ(options.hamlib.model, 0);
  ASSERT_TRUE(Choose({"--rig=ic7300"}));
  EXPECT_EQ(options.hamlib.model, 3073);
  EXPECT_EQ(options.hamlib.device, "/dev/ttyUSB0");
  EXPECT_EQ(options.hamlib.speed, 0);
  EXPECT_EQ(directory.Read(kRadioChoiceFileName), "rig=3073\ndevice=/dev/ttyUSB0\n");
  // A device given replaces it.
  ASSERT_TRUE(Choose({"--rig=IC 7300", "/dev/ttyUSB1"}));
  EXPECT_EQ(options.hamlib.device, "/dev/ttyUSB1");
  EXPECT_TRUE(options.startupNotice.empty()) << options.startupNotice;
}

// A VELMARO.RIG that does not read is said and ends the start, instead of
// a silent Kenwood link; a --rig replaces it.
TEST_F(RadioChoiceTest, AFileThatDoesNotReadIsSaid) {
  struct Case {
    std::string text;
    std::string says;
  };
  // The text with the NUL needs its explicit length, because a plain C string would end there:
  // nine bytes for "rig=3073" and its line end, then the NUL, make ten.
  const Case cases[] = {
      {"garbage\n", "VELMARO.RIG: line 1 is not KEY=VALUE"},
      {"rig=3073\nspeed=-1\n", "VELMARO.RIG: line 2 has no speed in bits per second (1 to 10000000): speed=-1"},
      {"rig=3073\nspeed=0\n", "line 2 has no speed"},
      {"rig=3073\nspeed=20000000\n", "line 2 has no speed"},
      {std::string("rig=3073\n\0\n", 10), "VELMARO.RIG: it holds a NUL byte"},
      {"device=/dev/ttyUSB0\n", "VELMARO.RIG: it has no rig= line"},
      {"rig=ic7300\n", "VELMARO.RIG: line 1 has no model number: rig=ic7300"},
      {"rig=3073\nbaud=9600\n", "VELMARO.RIG: line 2 has an unknown key: baud"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    directory.Write(kRadioChoiceFileName, c.text);
    EXPECT_FALSE(Choose({}));
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_NE(message.find("give --rig=MODEL or --rig=kenwood to replace it"), std::string::npos) << message;
    ASSERT_TRUE(Choose({"--rig=1"}));
    EXPECT_EQ(directory.Read(kRadioChoiceFileName), "rig=1\n");
  }
  // A directory of that name: said, reading and writing.
  std::remove(kRadioChoiceFileName);
  // The loop leaves a regular file of this name, which has to be removed first or mkdir would
  // fail.
  ASSERT_EQ(mkdir(kRadioChoiceFileName, 0755), 0);
  EXPECT_FALSE(Choose({}));
  EXPECT_NE(message.find("VELMARO.RIG"), std::string::npos) << message;
  EXPECT_NE(message.find("directory"), std::string::npos) << message;
  ASSERT_TRUE(Choose({"--rig=1"}));
  EXPECT_EQ(options.hamlib.model, 1);
  EXPECT_NE(options.startupNotice.find("VELMARO.RIG not saved"), std::string::npos) << options.startupNotice;
  rmdir(kRadioChoiceFileName);
}

// The file keeps one KEY=VALUE per line, so a line feed in the device would read back as a second
// rig= line. A carriage return before the line end is dropped on reading, as "rig=kenwood\r\n"
// shows in the last test, so that device would come back changed.
TEST_F(RadioChoiceTest, ADeviceThatWouldNotReadBackIsRefused) {
  for (const char* device : {"/dev/tty\nrig=1", "/dev/ttyUSB0\r"}) {
    EXPECT_FALSE(Choose({"--rig=3073", device})) << device;
    EXPECT_NE(message.find("cannot be kept in VELMARO.RIG"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_FALSE(directory.Exists(kRadioChoiceFileName));
  }
  // Blanks and odd characters read back and are kept.
  ASSERT_TRUE(Choose({"--rig=3073", "/dev/serial/by-id/usb-Icom IC-7300 =1 "}));
  // The device holds an equals sign and ends in a blank, so this run proves that the value is
  // neither cut at a later "=" nor trimmed.
  ASSERT_TRUE(Choose({}));
  EXPECT_EQ(options.hamlib.device, "/dev/serial/by-id/usb-Icom IC-7300 =1 ");
}

TEST_F(RadioChoiceTest, ALinkNamedLikeTheFileIsReplacedNotFollowed) {
  directory.Write("precious", "keep me\n");
  ASSERT_EQ(symlink("precious", kRadioChoiceFileName), 0);
  ASSERT_TRUE(Choose({"--rig=3073", "/dev/ttyUSB0"}));
  EXPECT_EQ(directory.Read("precious"), "keep me\n");
  struct stat info{};
  // lstat looks at the name itself; stat would follow a link and report a regular file even if the
  // link were still there.
  ASSERT_EQ(lstat(kRadioChoiceFileName, &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(directory.Read(kRadioChoiceFileName), "rig=3073\ndevice=/dev/ttyUSB0\n");
}

// A disk that takes no more: the run goes on with the radio chosen, and the
// start-up notice says the choice was not saved.
class FullDisk : public PosixFiles {
 protected:
  // Opening /dev/full succeeds and each write to it fails with "No space left on device". Only
  // paths containing ".tmp" are diverted, so this relies on the choice being saved through a
  // temporary name; other opens work normally.
  int OpenDescriptor(const std::string& path, int flags, mode_t mode) override {
    if (path.find(".tmp") != std::string::npos) return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    return PosixFiles::OpenDescriptor(path, flags, mode);
  }
};

TEST_F(RadioChoiceTest, AChoiceThatCannotBeSavedIsSaid) {
  FullDisk full;
  // Choose always passes the ordinary files member, so the call is spelled out here to hand over
  // the full disk.
  const CommandLine line = ParseCommandLine({"--rig=3073", "/dev/ttyUSB0"}, {});
  ASSERT_TRUE(ChooseRadio(line.hamlib, full, lister, options, message)) << message;
  EXPECT_EQ(options.hamlib.model, 3073);
  EXPECT_NE(options.startupNotice.find("VELMARO.RIG not saved"), std::string::npos) << options.startupNotice;
  EXPECT_NE(options.startupNotice.find("No space left"), std::string::npos) << options.startupNotice;
  EXPECT_FALSE(directory.Exists(kRadioChoiceFileName));
}

TEST_F(RadioChoiceTest, NamesThatDoNotChooseOneRadioEndTheStart) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"--rig=TS-95"},
       "--rig=TS-95 names more than one radio; name one of them:\n  2012  Kenwood  TS-950S\n"
       "  2013  Kenwood  TS-950SDX"},
      {{"--rig=IC-7301"},
       "--rig=IC-7301: Hamlib has no such radio; did you mean IC-7300 (3073)? (velmaro --list-radios lists them)"},
      {{"--speed=fast", "--rig=1"}, "--speed takes bits per second, not 'fast'"},
      {{"--speed=0", "--rig=1"}, "--speed takes bits per second, not '0'"},
      {{"--speed=9600"}, "--speed is for a radio behind Hamlib: give --rig=MODEL with it"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Choose(c.args)) << c.args.front();
    // The whole message is compared, not a part of it, so any change of wording or spacing shows
    // up here.
    EXPECT_EQ(message, c.says);
  }
  EXPECT_FALSE(directory.Exists(kRadioChoiceFileName));
}

// A model number is taken as it is: no "rigctld -l" at start (it costs as
// much as a start of rigctld); rigctld says at its start if it has no such model.
TEST_F(RadioChoiceTest, AModelNumberNeedsNoListOfModels) {
  rigctldThere = false;
  EXPECT_TRUE(Choose({"--rig=3073", "--speed=19200"})) << message;
  EXPECT_EQ(options.hamlib.model, 3073);
  EXPECT_EQ(options.hamlib.speed, 19200);
}

// rigctld takes up to 10000000 bit/s; one more is refused before Hamlib is
// asked anything.
TEST_F(RadioChoiceTest, TheFastestSpeedIsTakenAndNoFaster) {
  ASSERT_TRUE(Choose({"--rig=1", "--speed=10000000"})) << message;
  EXPECT_EQ(options.hamlib.speed, 10000000);
  EXPECT_FALSE(Choose({"--rig=1", "--speed=10000001"}));
  EXPECT_EQ(message, "--speed takes bits per second, not '10000001'");
}

TEST_F(RadioChoiceTest, NoRigctldNamesThePackage) {
  rigctldThere = false;
  // Unlike a number, a name must be looked up in the list, so a missing rigctld ends the start.
  EXPECT_FALSE(Choose({"--rig=IC-7300"}));
  EXPECT_NE(message.find("libhamlib-utils"), std::string::npos) << message;
}

TEST_F(RadioChoiceTest, ARunningServerIsUsedAsItIs) {
  ASSERT_TRUE(Choose({"--rigctld=localhost:4532"}));
  EXPECT_EQ(options.hamlib.server, "localhost:4532");
  // Model 0 is also what the Kenwood link has; the server text is what tells the two apart.
  EXPECT_EQ(options.hamlib.model, 0);
  EXPECT_EQ(lists, 0);
  const CommandLine both = ParseCommandLine({"--rig=1", "--rigctld=localhost:4532"}, {});
  EXPECT_EQ(both.action, CommandLine::Action::Fail);
  EXPECT_EQ(both.message, "--rig and --rigctld exclude each other");
  EXPECT_EQ(ParseCommandLine({"--rigctld=nohost"}, {}).message, "--rigctld takes HOST:PORT, not 'nohost'");
}

TEST(RadioChoiceFile, ReadsWhatItWritesAndRefusesTheRest) {
  const RadioChoice choice{.model = 2009, .device = "/dev/ttyS0", .speed = 4800};
  const std::optional<RadioChoice> read = ParseRadioChoice(RadioChoiceText(choice));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->model, 2009);
  EXPECT_EQ(read->device, "/dev/ttyS0");
  EXPECT_EQ(read->speed, 4800);
  EXPECT_FALSE(ParseRadioChoice("device=/dev/ttyS0\n").has_value());
  EXPECT_FALSE(ParseRadioChoice("rig=ic7300\n").has_value());
  EXPECT_FALSE(ParseRadioChoice("rig=1\nspeed=-5\n").has_value());
  EXPECT_FALSE(ParseRadioChoice("garbage").has_value());
  EXPECT_EQ(ParseRadioChoice("rig=kenwood\r\n")->model, 0);
}

}  // namespace
}  // namespace velmaro
