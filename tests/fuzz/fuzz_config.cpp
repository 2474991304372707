// LoadConfiguration on a fuzzed VELMARO.CNF.
//
// Input: the whole content of the file, written into a fresh current
// directory.
//
// Checked besides the sanitizers: the file counts as found; every field
// either keeps its start-up value or takes text that fits an input field
// (1 to 60 characters, no comma, no control character); what is loaded is
// written back as one line of five fields, replacing the file and leaving no
// other file behind, and loads again to the same fields.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.h"
#include "fuzz/fuzz_check.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

constexpr FuzzCheck Require{"configuration"};

std::vector<std::string> Fields(const RigState& rig) {
  return {rig.scan.lower, rig.scan.upper, rig.scan.increment, rig.scan.pause, rig.port};
}

bool FitsInputField(const std::string& field) {
  if (field.empty() || field.size() > 60) return false;
  return std::none_of(field.begin(), field.end(), [](char c) {
    return c == ',' || static_cast<unsigned char>(c) < 32 || c == 127;
  });
}

// Loads the configuration into a session as start-up does: port 1 unless
// the file says otherwise.
std::vector<std::string> Load(Session& session) {
  session.rig.port = "1";
  Require(LoadConfiguration(session), "a file that is there counts as found");
  return Fields(session.rig);
}

void Run(std::string_view content) {
  test::TestRig rig;
  rig.directory.Write(kConfigFileName, std::string(content));

  const std::vector<std::string> startUp = Fields(rig.session->rig);
  const std::vector<std::string> loaded = Load(*rig.session);
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    const std::string& before = i == 4 ? std::string("1") : startUp[i];
    Require(loaded[i] == before || FitsInputField(loaded[i]),
            "a field keeps its start-up value or takes text that fits an input field");
  }

  SaveConfiguration(*rig.session);
  std::string line;
  for (std::size_t i = 0; i < loaded.size(); ++i) line += loaded[i] + (i < 4 ? "," : "\r\n");
  Require(rig.directory.Read(kConfigFileName) == line, "the file is written as one line of five fields");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(rig.directory.path())) ++files;
  Require(files == 1, "replacing the file leaves no other file behind");

  Session again(rig.platform, test::TestRig::DefaultOptions());
  Require(Load(again) == loaded, "the fields load again as they were saved");
}

}  // namespace
}  // namespace velmaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmaro::Run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
