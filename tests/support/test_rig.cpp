/*
 * Gives a test a directory of its own and a session whose screen reads back as text. TempDirectory
 * makes its directory the current one for as long as it lives, which holds for the whole process,
 * so two of them must be nested. TestRig reads page 0 of the screen, with rows and columns counted
 * from 1.
 */
#include "support/test_rig.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/link_notice.h"

namespace velmaro::test {

TempDirectory::TempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmaro-test-XXXXXX").string();
  // mkdtemp fills in the X's within the string itself, so the path is taken from it only
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDirectory::~TempDirectory() {
  // Errors are swallowed because a destructor must not throw.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  // A test may have taken away the directory's write permission, without which its files cannot be
  // removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDirectory::Read(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void TempDirectory::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool TempDirectory::Exists(const std::string& name) const {
  return std::filesystem::exists(path_ + "/" + name);
}

SessionOptions TestRig::DefaultOptions() {
  SessionOptions options;
  options.com1Device = "sim:1";
  options.com2Device = "sim:9";
  return options;
}

TestRig::TestRig(SessionOptions options)
    : session(std::make_unique<Session>(platform, std::move(options))) {
  // The notice and the dialog of a failing link, as the program shows them.
  InstallLinkObserver(*session);
}

std::string TestRig::Text(int row, int col, int count) const {
  std::string text(static_cast<std::size_t>(count), ' ');
  session->screen.ReadText(text, 0, row, col, count);
  return text;
}

std::string TestRig::Row(int row) const { return Text(row, 1, kScreenColumns); }

int TestRig::Attribute(int row, int col) const { return session->screen.Cell(0, row, col).attribute; }

std::string TestRig::ScreenText() const {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line = Row(row);
    // On a blank row the search gives npos, and adding 1 wraps to 0, so the whole row is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

}  // namespace velmaro::test
