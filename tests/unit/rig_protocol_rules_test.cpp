// The rigctld protocol core's rules at their edges: every refusal of every
// model against what rigctld answered the same script
// (tests/fixtures/rigctld/refusals.txt), frequencies rounded to the nearest
// hertz, and the split that get_vfo_info reports.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "radio/kenwood_radio.h"
#include "server/rig_protocol.h"
#include "support/fixture_text.h"

namespace velmaro {
namespace {

std::string Fixture(const std::string& name) { return FixtureText("rigctld/" + name); }

// A radio in velmaro-sim's start state that takes every setting.
class TakingRig : public RigAccess {
 public:
  RigView view{14195000, 7050000, 0, 2, false, false, false, false, 0};
  std::vector<std::int64_t> frequencies;

  int Read(RigView& out) override {
    out = view;
    return kRigOk;
  }
  int SetFrequency(int vfo, std::int64_t hertz) override {
    frequencies.push_back(hertz);
    (vfo == 1 ? view.frequencyB : view.frequencyA) = hertz;
    return kRigOk;
  }
  int SetMode(int digit) override {
    view.modeDigit = digit;
    return kRigOk;
  }
  int SelectVfo(int vfo) override {
    view.vfo = vfo;
    return kRigOk;
  }
  int SetTransmit(int keying) override {
    const bool on = keying != 0;
    view.transmitting = on;
    return kRigOk;
  }
  int SetSplit(bool on) override {
    view.split = on;
    return kRigOk;
  }
  int SetOffset(bool xit, bool on, int hertz) override {
    (xit ? view.xit : view.rit) = on;
    view.offset = hertz;
    return kRigOk;
  }
  // velmaro-sim's filter (2.7 kHz), S-meter (0) and lock (off).
  int ReadPassband(int& hertz) override {
    hertz = 2700;
    return kRigOk;
  }
  int SetPassband(int) override { return kRigOk; }
  int ReadLevel(std::string_view name, int& value) override {
    value = name == "RAWSTR" ? 0 : -54;
    return kRigOk;
  }
  int ReadLock(bool& on) override {
    on = false;
    return kRigOk;
  }
  int SetLock(bool) override { return kRigOk; }
  int SelectMemory(int channel) override {
    view.memoryChannel = channel;
    return kRigOk;
  }
  int SendRaw(const std::string&, std::string& reply) override {
    reply.clear();
    return kRigOk;
  }
};

std::string Answer(TakingRig& rig, int model, const std::string& line) {
  RigClientState client;
  RigCommandReader reader;
  std::string text;
  for (const RigCommand& command : reader.Take(line)) {
    text += AnswerCommand(command, RigCapsFor(model), rig, client).text;
  }
  return text;
}

std::string Answer(int model, const std::string& line) {
  TakingRig rig;
  return Answer(rig, model, line);
}

struct Exchange {
  int model;
  std::string line;
  std::string answer;
};

// The recorded exchanges: "= model N, ..." starts a model's part, "> LINE"
// a request, the lines after it its answer.
std::vector<Exchange> RecordedExchanges() {
  std::vector<Exchange> exchanges;
  std::istringstream lines(Fixture("refusals.txt"));
  int model = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("= model ")) {
      model = std::stoi(line.substr(8));
    } else if (line.starts_with("> ")) {
      exchanges.push_back({model, line.substr(2), ""});
    } else if (!exchanges.empty() && line != "<EOF>") {
      exchanges.back().answer += line + "\n";
    }
  }
  return exchanges;
}

bool IsRefusal(const std::string& answer) { return answer == "RPRT -1\n" || answer == "RPRT -11\n"; }

// Hamlib's mode names by the radios' mode digits ("" for a digit no mode has).
int DigitOfHamlibMode(const std::string& name) {
  const char* const names[] = {"", "LSB", "USB", "CW", "FM", "AM", "RTTY", "CWR", "", "RTTYR"};
  for (int digit = 1; digit <= 9; ++digit) {
    if (name == names[digit]) return digit;
  }
  return 0;
}

// What rigctld refuses without asking the radio (an invalid parameter, a
// function the driver lacks), the core refuses with the same number; what
// the core refuses, rigctld refuses alike. Where the core answers otherwise
// on purpose, the rule or the line says why.
TEST(RigProtocolRules, EveryRefusalOfEveryModelAsRigctldAnswersIt) {
  struct Apart {
    int model;
    const char* line;
    const char* answer;  // the core's
  };
  const Apart apart[] = {
      // How these two radios select their memories is not known: the core
      // does not select it (rigctld sends "FN2;").
      {8, "V MEM", "RPRT -1\n"},
      {9, "V MEM", "RPRT -1\n"},
      // Not yet as rigctld answers: it refuses the split mode where its
      // driver cannot set it (RPRT -1), and on the R5000 answers the split
      // mode with an empty mode and refuses the split frequency.
      {2, "X USB 0", "RPRT 0\n"},
      {3, "X USB 0", "RPRT 0\n"},
      {4, "X USB 0", "RPRT 0\n"},
      {6, "X USB 0", "RPRT 0\n"},
      {5, "X USB 0", "RPRT -11\n"},
      {5, "x", "RPRT -11\n"},
      {5, "I 7050000", "RPRT 0\n"},
  };
  const std::vector<Exchange> exchanges = RecordedExchanges();
  ASSERT_EQ(exchanges.size(), 279u);
  for (const Exchange& exchange : exchanges) {
    SCOPED_TRACE("model " + std::to_string(exchange.model) + ": " + exchange.line);
    std::string expected = exchange.answer;
    // rigctld hands a mode on to the driver, which sends it or maps it onto
    // one of the radio's; the core takes only the modes the radio has. (The
    // TS-940S has FSK, which Hamlib's driver lacks.)
    if (exchange.line.starts_with("M ")) {
      const int digit = DigitOfHamlibMode(exchange.line.substr(2, exchange.line.find(' ', 2) - 2));
      const bool takes =
          digit != 0 && RigCapsFor(exchange.model).modeDigits.find(static_cast<char>('0' + digit)) != std::string::npos;
      if (!takes) {
        EXPECT_NE(exchange.answer, "RPRT -11\n");
      }
      expected = takes ? "RPRT 0\n" : "RPRT -1\n";
    }
    // rigctld gives the values of the VFO in use for the memory; the core
    // reports only VFO A and B.
    if (exchange.line == "\\get_vfo_info MEM") expected = "RPRT -1\n";
    for (const Apart& a : apart) {
      if (a.model == exchange.model && exchange.line == a.line) expected = a.answer;
    }
    const std::string got = Answer(exchange.model, exchange.line);
    if (IsRefusal(exchange.answer) || IsRefusal(expected) || IsRefusal(got)) {
      EXPECT_EQ(got, expected);
    }
  }
}

// A frequency is set to the nearest hertz, whatever form the client writes
// it in, half a hertz and more upward.
TEST(RigProtocolRules, FrequenciesAreRoundedToTheNearestHertz) {
  struct Case {
    const char* line;
    std::int64_t hertz;
  };
  const Case cases[] = {
      {"F 14195000.4", 14195000},  {"F 14195000.5", 14195001},    {"F 14195000.6", 14195001},
      {"F 14195000.49", 14195000}, {"F 14195000.9999", 14195001}, {"F 7.0740006e6", 7074001},
      {"F 7.0740004e6", 7074000},  {"I 7050000.7", 7050001},      {"F 0.5", 1},
  };
  for (const Case& c : cases) {
    TakingRig rig;
    EXPECT_EQ(Answer(rig, 1, c.line), "RPRT 0\n") << c.line;
    EXPECT_EQ(rig.frequencies, std::vector<std::int64_t>{c.hertz}) << c.line;
  }
}

// get_vfo_info reports split only where Hamlib's driver offers it (the
// TS-940S, TS-440S, TS-790A and TS-850S), whatever the radio's status says.
TEST(RigProtocolRules, VfoInfoReportsSplitOnlyWhereHamlibOffersIt) {
  for (int model = 1; model <= 9; ++model) {
    const bool offered = model == 1 || model == 4 || model == 7 || model == 9;
    TakingRig rig;
    rig.view.split = true;
    const std::string answer = Answer(rig, model, "+\\get_vfo_info VFOA");
    EXPECT_NE(answer.find(offered ? "\nSplit: 1\n" : "\nSplit: 0\n"), std::string::npos) << model << ": " << answer;
    EXPECT_EQ(Answer(rig, model, "s").substr(0, 2), offered ? "1\n" : "0\n") << model;
  }
}

}  // namespace
}  // namespace velmaro
