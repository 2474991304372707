// The simulated IC-7300 on CI-V: framing, what each command answers, the
// front panel in hex.

#include "sim/sim_civ.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sim/sim_engine.h"
#include "sim/sim_models.h"

namespace velmaro::sim {
namespace {

std::string Bytes(const std::string& hex) {
  std::string bytes;
  EXPECT_TRUE(ParseHex(hex, bytes)) << hex;
  return bytes;
}

// The answer body the radio gives to a command body, both in hex.
std::string Ask(CivRadio& radio, const std::string& body) {
  const std::string answer = radio.Answer(CivRadio::Frame(Bytes(body)));
  if (answer.empty()) return "(none)";
  // FE FE E0 94 ... FD
  EXPECT_EQ(HexText(answer.substr(0, 4)), "FE FE E0 94");
  EXPECT_EQ(answer.back(), '\xFD');
  return HexText(answer.substr(4, answer.size() - 5));
}

// One radio, the commands in order: each row starts from what the rows
// before it left.
TEST(SimCivTest, AnswersEachCommandAsTheRadioDoes) {
  struct Row {
    std::string sent;
    std::string answer;
  };
  const std::vector<Row> rows = {
      // The operating frequency, BCD with the least significant byte first.
      {"03", "03 00 50 19 14 00"},
      {"05 00 40 07 07 00", "FB"},
      {"03", "03 00 40 07 07 00"},
      {"05 00 00 00 00 01", "FA"},  // 100 MHz: beyond the radio
      {"05 00 00 01 00 00", "FA"},  // 100 Hz: below it
      {"05 0A 00 07 07 00", "FA"},  // a nibble that is no digit
      {"05 00 40 07 07", "FA"},     // four bytes
      {"03 00", "FA"},
      // Mode and filter.
      {"04", "04 01 01"},
      {"06 03 02", "FB"},
      {"04", "04 03 02"},
      {"06 05", "FB"},
      {"04", "04 05 02"},
      {"06 06", "FA"},     // no mode 06
      {"06 03 04", "FA"},  // no filter 4
      {"06 03 02", "FB"},
      // The selected (00) and the other (01) VFO, with the data mode.
      {"25 00", "25 00 00 40 07 07 00"},
      {"25 01", "25 01 00 00 05 07 00"},
      {"25 01 00 00 01 07 00", "FB"},
      {"25 01", "25 01 00 00 01 07 00"},
      {"25 02", "FA"},
      {"26 00", "26 00 03 00 02"},
      {"26 01", "26 01 00 00 01"},
      {"26 01 01 01 03", "FB"},
      {"26 01", "26 01 01 01 03"},
      {"26 00 01 04 01", "FA"},  // no data mode 4
      // VFO B selected: the selected and the other swap places.
      {"07 01", "FB"},
      {"03", "03 00 00 01 07 00"},
      {"25 01", "25 01 00 40 07 07 00"},
      {"26 00", "26 00 01 01 03"},
      {"04", "04 01 03"},
      {"07", "FB"},
      {"07 00", "FB"},
      {"03", "03 00 40 07 07 00"},
      // VFO B made like VFO A, then the two exchanged.
      {"05 00 00 02 07 00", "FB"},
      {"07 A0", "FB"},
      {"25 01", "25 01 00 00 02 07 00"},
      {"26 01", "26 01 03 00 02"},
      {"05 00 50 02 07 00", "FB"},
      {"07 B0", "FB"},
      {"03", "03 00 00 02 07 00"},
      {"25 01", "25 01 00 50 02 07 00"},
      {"07 D1", "FA"},  // no sub receiver
      // Split.
      {"0F", "0F 00"},
      {"0F 01", "FB"},
      {"0F", "0F 01"},
      {"0F 02", "FA"},
      {"0F 00", "FB"},
      // Transmit, the dial lock, the radio's address.
      {"1C 00", "1C 00 00"},
      {"1C 00 01", "FB"},
      {"1C 00", "1C 00 01"},
      {"1C 00 00", "FB"},
      {"1C 00 02", "FA"},
      {"16 50", "16 50 00"},
      {"16 50 01", "FB"},
      {"16 50", "16 50 01"},
      {"16 50 00", "FB"},
      {"16 51", "FA"},
      {"19 00", "19 00 94"},
      {"19 01", "FA"},
      // The RIT/∆TX offset: two BCD bytes, then the sign (01: down).
      {"21 00", "21 00 00 00 00"},
      {"21 00 50 03 01", "FB"},
      {"21 00", "21 00 50 03 01"},
      {"21 00 99 99 00", "FB"},
      {"21 00", "21 00 99 99 00"},
      {"21 00 00 01 02", "FA"},
      {"21 00 0A 00 00", "FA"},
      {"21 01", "21 01 00"},
      {"21 01 01", "FB"},
      {"21 01", "21 01 01"},
      {"21 02 01", "FB"},
      {"21 02", "21 02 01"},
      {"21 03", "FA"},
      // Levels: two BCD bytes, 0000 to 0255.
      {"14 0A", "14 0A 02 55"},
      {"14 0A 01 27", "FB"},
      {"14 0A", "14 0A 01 27"},
      {"14 01", "14 01 01 28"},
      {"14 01 00 00", "FB"},
      {"14 01", "14 01 00 00"},
      {"14 0C 00 85", "FB"},
      {"14 0C", "14 0C 00 85"},
      {"14 01 02 56", "FA"},  // above 255
      {"14 01 01", "FA"},
      {"14 01 0A 00", "FA"},
      {"14 04", "FA"},  // no such level
      // Switches of 16 within their settings: preamp 0-2, AGC 1-3, NB, NR, COMP, VOX.
      {"16 02", "16 02 00"},
      {"16 02 02", "FB"},
      {"16 02", "16 02 02"},
      {"16 02 03", "FA"},
      {"16 12", "16 12 02"},
      {"16 12 03", "FB"},
      {"16 12", "16 12 03"},
      {"16 12 00", "FA"},
      {"16 22 01", "FB"},
      {"16 22", "16 22 01"},
      {"16 40 01", "FB"},
      {"16 44", "16 44 00"},
      {"16 46 01", "FB"},
      {"16 46", "16 46 01"},
      {"16 46 02", "FA"},
      // The attenuator (00 or 20 dB) and the antenna tuner.
      {"11", "11 00"},
      {"11 20", "FB"},
      {"11", "11 20"},
      {"11 10", "FA"},
      {"1C 01", "1C 01 00"},
      {"1C 01 02", "FB"},
      {"1C 01", "1C 01 01"},
      {"1C 01 00", "FB"},
      {"1C 01 03", "FA"},
      // Switched off it hears only the command that switches it on.
      {"18 02", "FA"},
      {"18 00", "FB"},
      {"03", "(none)"},
      {"14 0A", "(none)"},
      {"18 01", "FB"},
      {"14 0A", "14 0A 01 27"},
      // Anything else.
      {"1A 05 00 01", "FA"},
      {"", "FA"},
  };
  CivRadio radio;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sent);
    EXPECT_EQ(Ask(radio, row.sent), row.answer);
  }
  EXPECT_EQ(radio.state().offset, 9999);
  EXPECT_TRUE(radio.state().rit);
  EXPECT_TRUE(radio.state().xit);
  EXPECT_FALSE(radio.state().split);
  EXPECT_EQ(radio.level(0x0A), 127);
  EXPECT_EQ(radio.level(0x0C), 85);
  EXPECT_EQ(radio.function(0x22), 1);
  EXPECT_EQ(radio.function(0x40), 1);
  EXPECT_EQ(radio.function(0x46), 1);
  EXPECT_EQ(radio.attenuator(), 20);
  EXPECT_TRUE(radio.powerOn());
}

// 1A 03: the passband by its number (BCD), each mode's filters as the
// radio comes; FM has fixed widths.
TEST(SimCivTest, PassbandWidthFollowsModeAndFilter) {
  const std::vector<std::pair<std::string, std::string>> rows =
      {
          {"1A 03", "1A 03 34"},  // USB, FIL1: 3 kHz
          {"1A 03 09", "FB"},    {"1A 03", "1A 03 09"}, {"06 03 02", "FB"},
          {"1A 03", "1A 03 09"},  // CW, FIL2: 500 Hz
          {"1A 03 40", "FB"},    {"1A 03 41", "FA"},    {"1A 03 0A", "FA"},
          {"1A 03", "1A 03 40"}, {"06 02", "FB"},       {"1A 03", "1A 03 29"},  // AM, FIL2: 6 kHz
          {"1A 03 49", "FB"},    {"1A 03 50", "FA"},    {"26 00 02 00 03", "FB"},
          {"1A 03", "1A 03 14"},  // AM, FIL3: 3 kHz
          {"06 05", "FB"},       {"1A 03", "FA"},       {"1A 03 10", "FA"},
      };
  CivRadio radio;
  for (const auto& [sent, answer] : rows) {
    SCOPED_TRACE(sent);
    EXPECT_EQ(Ask(radio, sent), answer);
  }
  EXPECT_EQ(radio.vfoMode(0).width, 7000);  // FM, FIL3
  EXPECT_EQ(DefaultFilterWidth(kCivCw, 3), 250);
}

TEST(SimCivTest, SplitTransmitsOnTheVfoNotSelected) {
  CivRadio radio;
  EXPECT_EQ(Ask(radio, "0F 01"), "FB");
  EXPECT_EQ(radio.state().rxVfo, 0);
  EXPECT_EQ(radio.state().txVfo, 1);
  EXPECT_EQ(Ask(radio, "07 01"), "FB");
  EXPECT_EQ(radio.state().rxVfo, 1);
  EXPECT_EQ(radio.state().txVfo, 0);
  EXPECT_EQ(Ask(radio, "0F 00"), "FB");
  EXPECT_EQ(radio.state().txVfo, 1);
}

TEST(SimCivTest, FramesAreTakenFromTheirPreambleToTheirEnd) {
  struct Case {
    std::vector<std::string> pieces;  // hex, as they arrive
    std::vector<std::string> frames;
  };
  const std::vector<Case> cases = {
      {{"FE FE 94 E0 03 FD"}, {"FE FE 94 E0 03 FD"}},
      // Noise before the preamble, a longer preamble, a frame in pieces.
      {{"00 FD 41 FE", "FE FE 94", "E0 19", "00 FD"}, {"FE FE 94 E0 19 00 FD"}},
      {{"FE FE 94 E0 03 FD FE FE 94 E0 04 FD"}, {"FE FE 94 E0 03 FD", "FE FE 94 E0 04 FD"}},
      // A single FE is no preamble; an empty frame is nothing.
      {{"FE 94 E0 03 FD", "FE FE FD"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pieces.front());
    FrameAssembler assembler;
    std::vector<std::string> frames;
    for (const std::string& piece : c.pieces) {
      for (const std::string& frame : assembler.Take(Bytes(piece))) frames.push_back(HexText(frame));
    }
    EXPECT_EQ(frames, c.frames);
  }
  // An overlong frame is dropped whole; the next one is taken.
  FrameAssembler assembler;
  EXPECT_TRUE(assembler.Take(Bytes("FE FE 94 E0") + std::string(100, '\x01') + '\xFD').empty());
  EXPECT_EQ(assembler.Take(Bytes("FE FE 94 E0 03 FD")).size(), 1u);
}

TEST(SimCivTest, AnswersItsSenderAndIgnoresFramesForOthers) {
  CivRadio radio;
  // Another controller's address gets the answer.
  EXPECT_EQ(HexText(radio.Answer(Bytes("FE FE 94 E1 19 00 FD"))), "FE FE E1 94 19 00 94 FD");
  // A frame for another radio: no answer, nothing done.
  EXPECT_EQ(radio.Answer(Bytes("FE FE 98 E0 05 00 00 05 07 00 FD")), "");
  EXPECT_EQ(radio.state().vfoA, 14195000);
  // A frame to every radio (00) is carried out, not answered.
  EXPECT_EQ(radio.Answer(Bytes("FE FE 00 E0 05 00 00 05 07 00 FD")), "");
  EXPECT_EQ(radio.state().vfoA, 7050000);
  EXPECT_EQ(HexText(radio.Refusal()), "FE FE E0 94 FA FD");
}

TEST(SimCivTest, FrontPanelTakesHexCommandsAndSaysWhatItCouldNotDo) {
  CivRadio radio;
  EXPECT_TRUE(radio.FrontPanel("05 00 50 02 07 00; 06 03 01"));
  EXPECT_EQ(radio.state().vfoA, 7025000);
  EXPECT_EQ(radio.vfoMode(0).mode, kCivCw);
  EXPECT_TRUE(radio.FrontPanel("FEFE94E00F01FD"));
  EXPECT_TRUE(radio.state().split);
  EXPECT_TRUE(radio.FrontPanel("07 01;"));
  EXPECT_EQ(radio.state().rxVfo, 1);
  EXPECT_FALSE(radio.FrontPanel("06 09"));           // no such mode
  EXPECT_FALSE(radio.FrontPanel("MD3;"));            // not hex
  EXPECT_FALSE(radio.FrontPanel("0 5"));             // a byte split
  EXPECT_FALSE(radio.FrontPanel("FE FE 94 E0 03"));  // a frame without its end
  EXPECT_FALSE(radio.FrontPanel("FE FE 94 E0 FD"));  // an empty one
  EXPECT_EQ(radio.TakeUnsolicited(), "");
}

TEST(SimCivTest, HexTextAndParseHexAgree) {
  EXPECT_EQ(HexText(std::string("\xFE\x00\x9a", 3)), "FE 00 9A");
  std::string bytes;
  EXPECT_TRUE(ParseHex(" fe 00\t9A ", bytes));
  EXPECT_EQ(bytes, std::string("\xFE\x00\x9a", 3));
  EXPECT_TRUE(ParseHex("", bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(ParseHex("FE0", bytes));
  EXPECT_FALSE(ParseHex("GG", bytes));
}

// The IC-7300 on the engine's line: the trace in hex, its own refusal and
// endless line, and no status reply to shape.
TEST(SimCivTest, OnTheLineTracesInHexAndPlaysTheFaults) {
  SimEngine engine(kIc7300, 0, {});
  engine.Input(1, Bytes("FE FE 94 E0 03 FD"));
  EXPECT_EQ(HexText(engine.Advance(1)), "FE FE E0 94 03 00 50 19 14 00 FD");
  EXPECT_EQ(engine.TakeTrace(),
            (std::vector<std::string>{"1.000 > FE FE 94 E0 03 FD", "1.000 < FE FE E0 94 03 00 50 19 14 00 FD"}));

  FaultSettings failing;
  failing.error = 1;
  SimEngine refusing(kIc7300, 0, failing);
  refusing.Input(0, Bytes("FE FE 94 E0 05 00 00 05 07 00 FD"));
  EXPECT_EQ(HexText(refusing.Advance(0)), "FE FE E0 94 FA FD");
  EXPECT_EQ(refusing.radio().state().vfoA, 14195000);

  // A half frame is lost with the line.
  engine.Input(2, Bytes("FE FE 94 E0 05 00 00"));
  engine.Advance(2);
  engine.CutLine();
  engine.Input(3, Bytes("05 07 00 FD FE FE 94 E0 19 00 FD"));
  EXPECT_EQ(HexText(engine.Advance(3)), "FE FE E0 94 19 00 94 FD");
  EXPECT_EQ(engine.radio().state().vfoA, 14195000);

  engine.SetJunk(4, JunkKind::kEndless);
  const std::string endless = engine.Advance(4);
  EXPECT_GT(endless.size(), 1000u);
  EXPECT_EQ(HexText(endless.substr(0, 4)), "FE FE E0 94");
  EXPECT_EQ(endless.find('\xFD'), std::string::npos);

  std::string error;
  EXPECT_EQ(ApplyControl(engine, 5, "STATUS LENGTH 34", error), ControlResult::kBad);
  EXPECT_NE(error.find("no status reply"), std::string::npos) << error;
  EXPECT_EQ(ApplyControl(engine, 5, "JUNK OFF", error), ControlResult::kDone);
}

TEST(SimCivTest, NamedCommandsGoUnansweredOrRefusedByTheirLeadingBytes) {
  struct Case {
    std::string faults;  // as --fault has them
    std::string control;  // or as a control line
    // What "21 01 01" (RIT on), "1C 00" (the transmit read) and "03" (the
    // frequency read) bring, and whether RIT is on after them.
    std::string expected;
    bool rit;
  };
  const std::string good = "FE FE E0 94 FB FD ";
  const std::string ptt = "FE FE E0 94 1C 00 00 FD ";
  const std::string frequency = "FE FE E0 94 03 00 50 19 14 00 FD";
  const std::string refused = "FE FE E0 94 FA FD ";
  const std::vector<Case> cases = {
      {"", "", good + ptt + frequency, true},
      {"mute=21", "", ptt + frequency, false},
      {"refuse=21", "", refused + ptt + frequency, false},
      // 21 00 is the offset alone: the RIT switch (21 01) still answers.
      {"mute=2100", "", good + ptt + frequency, true},
      {"", "REFUSE 1C 00", good + refused + frequency, true},
      {"", "MUTE 21,1c00", frequency, false},
      {"refuse=1C+21", "ANSWER 1C", refused + ptt + frequency, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults + " " + c.control);
    FaultSettings faults;
    std::string error;
    ASSERT_TRUE(ParseFaults(c.faults, faults, error)) << error;
    SimEngine engine(kIc7300, 0, faults);
    if (!c.control.empty()) {
      ASSERT_EQ(ApplyControl(engine, 0, c.control, error), ControlResult::kDone) << error;
    }
    engine.Input(0, Bytes("FE FE 94 E0 21 01 01 FD FE FE 94 E0 1C 00 FD FE FE 94 E0 03 FD"));
    EXPECT_EQ(HexText(engine.Advance(0)), c.expected);
    EXPECT_EQ(engine.radio().state().rit, c.rit);
  }
  SimEngine engine(kIc7300, 0, {});
  std::string error;
  for (const char* bad : {"MUTE RT", "MUTE 1", "REFUSE 1C0", "MUTE 21,ZZ"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ApplyControl(engine, 0, bad, error), ControlResult::kBad);
    EXPECT_NE(error.find("hex"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace velmaro::sim
