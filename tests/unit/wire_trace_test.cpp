// The wire trace: the lines a run of the program writes with --trace.

#include "platform/links/wire_trace.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_rig.h"

namespace velmaro {
namespace {

// A link whose received bytes, send results and failures a test scripts.
struct ScriptedLine {
  std::deque<int> incoming;  // bytes, or SerialLink::kNoByte / kLinkError
  std::string sent;
  // This and clearToSendLow both make Send return false; only ClearToSendLow() tells the two
  // failures apart.
  bool sendFails = false;
  bool clearToSendLow = false;
  bool closed = false;
};

// Works on a ScriptedLine owned by the opener, so a test can still look at what was sent and
// whether the link was closed after the link itself is destroyed. The line must outlive the link.
class ScriptedLink : public SerialLink {
 public:
  explicit ScriptedLink(ScriptedLine& line) : line_(line) {}
  ~ScriptedLink() override { line_.closed = true; }
  bool Send(std::string_view bytes) override {
    if (line_.sendFails || line_.clearToSendLow) return false;
    line_.sent += bytes;
    return true;
  }
  int ReadByte() override {
    if (line_.incoming.empty()) return kNoByte;
    const int byte = line_.incoming.front();
    line_.incoming.pop_front();
    return byte;
  }
  // Leaves the queued bytes alone, so a discarded byte can appear in the trace only if the tracing
  // link reads it first.
  bool DiscardInput() override { return true; }
  bool ClearToSendLow() const override { return line_.clearToSendLow; }

 private:
  ScriptedLine& line_;
};

class ScriptedOpener : public LinkOpener {
 public:
  std::unique_ptr<SerialLink> Open(const std::string& device, std::string& error) override {
    if (device == "/dev/missing") {
      error = "No such file or directory";
      return nullptr;
    }
    // Links opened here share the one line, whatever the device name.
    return std::make_unique<ScriptedLink>(line);
  }
  ScriptedLine line;
};

void Queue(ScriptedLine& line, const std::string& bytes) {
  // The cast keeps 0xFF at 255. As a signed char it would become -1, and ReadAll would take a
  // negative value for the end of the input.
  for (char c : bytes) line.incoming.push_back(static_cast<unsigned char>(c));
}

// Reads until kNoByte, as a transaction does.
std::string ReadAll(SerialLink& link) {
  std::string bytes;
  for (int byte; (byte = link.ReadByte()) >= 0;) bytes += static_cast<char>(byte);
  return bytes;
}

// Puts a tracing opener over the scripted one, with a clock the test sets by hand. Trace times
// count from the creation of the trace at 500.0, so an event at 500.25 is written as 0.250. The
// tracing opener is declared last and therefore destroyed before the trace and the opener it was
// built on.
class WireTraceTest : public ::testing::Test {
 protected:
  WireTraceTest() {
    std::string error;
    trace = WireTrace::Create(path, error, [this] { return now; });
    EXPECT_NE(trace, nullptr) << error;
    tracing = std::make_unique<TracingLinkOpener>(opener, *trace);
  }

  // Reads the file while the trace still has it in use, so a line has to be in the file as soon as
  // it is complete.
  std::string Lines() const {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test::TempDirectory directory;
  std::string path = directory.path() + "/wire.log";
  double now = 500.0;
  ScriptedOpener opener;
  std::unique_ptr<WireTrace> trace;
  std::unique_ptr<TracingLinkOpener> tracing;
};

TEST_F(WireTraceTest, EveryByteBothWaysWithItsTimeInTheSimulatorsLineForm) {
  std::string error;
  now = 500.25;
  std::unique_ptr<SerialLink> link = tracing->Open("/dev/ttyUSB0", error);
  ASSERT_NE(link, nullptr);
  now = 501.0;
  ASSERT_TRUE(link->Send("IF;"));
  EXPECT_EQ(opener.line.sent, "IF;") << "the bytes go on to the device";
  // A reply that comes in pieces is one line, stamped with its first byte.
  now = 501.012;
  Queue(opener.line, "IF0001");
  EXPECT_EQ(ReadAll(*link), "IF0001");
  now = 501.020;
  // The semicolon ends the line begun at 1.012. "FA" then starts a new one, stamped 1.020.
  Queue(opener.line, "4195000;FA");
  EXPECT_EQ(ReadAll(*link), "4195000;FA");
  // Bytes that are not printable are escaped, as velmaro-sim writes them.
  now = 501.5;
  // These bytes join the waiting "FA", so their line keeps the time 1.020 although they arrive at
  // 1.500. The note that follows pushes the unfinished line out ahead of itself, which keeps the
  // file in order.
  Queue(opener.line, "\x01\\\xff");
  ReadAll(*link);
  link->Note("time-out: 3 of 14 reply bytes within 0.2 s");
  now = 502.0;
  link.reset();
  EXPECT_TRUE(opener.line.closed);
  EXPECT_EQ(Lines(),
            "0.250 ! open /dev/ttyUSB0\n"
            "1.000 > IF;\n"
            "1.012 < IF00014195000;\n"
            "1.020 < FA\\x01\\\\\\xFF\n"
            "1.500 ! time-out: 3 of 14 reply bytes within 0.2 s\n"
            "2.000 ! close\n");
}

// A far end that sends without ever ending a line: the trace writes it a
// bounded piece at a time instead of holding it all.
TEST_F(WireTraceTest, ALineThatNeverEndsIsWrittenInBoundedPieces) {
  std::string error;
  std::unique_ptr<SerialLink> link = tracing->Open("/dev/ttyUSB0", error);
  ASSERT_NE(link, nullptr);
  // 10000 bytes make two full pieces of 4096, and the remaining 1808 are still held because the
  // link is open and no terminator came. With the open line that gives three line ends.
  Queue(opener.line, std::string(10000, 'x'));
  ReadAll(*link);
  const std::string lines = Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3) << "open and two pieces of 4096 bytes";
  EXPECT_NE(lines.find(std::string(4096, 'x') + "\n"), std::string::npos);
}

TEST_F(WireTraceTest, FailuresAreNamed) {
  std::string error;
  EXPECT_EQ(tracing->Open("/dev/missing", error), nullptr);
  EXPECT_EQ(error, "No such file or directory") << "the error is passed on";
  std::unique_ptr<SerialLink> link = tracing->Open("tcp:shack:4001", error);
  // With clear-to-send low the trace has a single "nothing sent" line and no ">" line. The plain
  // send failure below does get its ">" line, followed by the reason.
  opener.line.clearToSendLow = true;
  now = 501.0;
  EXPECT_FALSE(link->Send("ID;"));
  EXPECT_TRUE(link->ClearToSendLow());
  opener.line.clearToSendLow = false;
  opener.line.sendFails = true;
  EXPECT_FALSE(link->Send("ID;"));
  // Bytes waiting before a command are read into the trace, then dropped.
  opener.line.sendFails = false;
  Queue(opener.line, "ID0");
  EXPECT_TRUE(link->DiscardInput());
  // Assigning replaces the whole queue. The "I" has no terminator, so the link error is what
  // brings it out, on its own line before the error is named.
  opener.line.incoming = {'I', SerialLink::kLinkError};
  EXPECT_EQ(link->ReadByte(), 'I');
  EXPECT_EQ(link->ReadByte(), SerialLink::kLinkError);
  EXPECT_EQ(Lines(),
            "0.000 ! open /dev/missing failed: No such file or directory\n"
            "0.000 ! open tcp:shack:4001\n"
            "1.000 ! clear-to-send (CTS) stays low: nothing sent of ID;\n"
            "1.000 > ID;\n"
            "1.000 ! send failed (device gone, connection closed or no room to send)\n"
            "1.000 < ID0\n"
            "1.000 ! discarded before the command: 3 bytes\n"
            "1.000 < I\n"
            "1.000 ! link error: the device or the connection is gone\n");
}

TEST_F(WireTraceTest, AFileThatCannotBeWrittenIsSaidAtOnce) {
  std::string error;
  // The directories do not exist, so the file cannot be created. Only the start of the message is
  // compared, as the reason after the colon comes from outside this test.
  EXPECT_EQ(WireTrace::Create(directory.path() + "/no/such/dir/t.log", error), nullptr);
  EXPECT_NE(error.find("cannot write the trace file " + directory.path() + "/no/such/dir/t.log: "),
            std::string::npos)
      << error;
}

}  // namespace
}  // namespace velmaro
