#pragma once
// A whole program in-process: fake platform services, a temporary current
// directory, and the session that the program's operations run on.

#include <memory>
#include <string>
#include <vector>

#include "platform/files/posix_files.h"
#include "state/session.h"
#include "support/fakes.h"

namespace velmaro::test {

// Makes a fresh temporary directory the current directory for its lifetime.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::string& path() const { return path_; }
  // Reads a whole file of the directory ("" when missing).
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& bytes) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};

class TestRig {
 public:
  explicit TestRig(SessionOptions options = DefaultOptions());

  // COM1 is "sim:1" and COM2 "sim:9" unless a test changes them.
  static SessionOptions DefaultOptions();

  // The text of count cells of page 0 from (row, col).
  std::string Text(int row, int col, int count) const;
  // The whole row as text (80 characters).
  std::string Row(int row) const;
  int Attribute(int row, int col) const;
  // The 25 rows of page 0, trailing blanks removed, one line each.
  std::string ScreenText() const;

  TempDirectory directory;
  FakeClock clock;
  FakeKeyboard keyboard{clock};
  FakeTerminal terminal;
  FakeWaiter waiter{clock};
  FakeTone tone{clock};
  // Real files in the directory; a test may have them fail.
  FailingFiles files;
  FakeLinkOpener links{clock};
  Ticker ticker{clock};
  Platform platform{terminal, keyboard, clock, waiter, tone, files, links, ticker};
  std::unique_ptr<Session> session;
};

}  // namespace velmaro::test
