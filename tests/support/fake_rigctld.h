#pragma once
// A rigctld in-process for the Hamlib link's tests: the extended protocol of
// the commands the link sends, on the virtual clock, over a radio state a
// test reads and changes, with reads the radio lacks or that time out, a
// server that stops answering or closes the connection.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/links/serial_link.h"
#include "support/fakes.h"

namespace velmaro::test {

struct FakeRigctld {
  // The radio.
  std::int64_t frequencyA = 14195000, frequencyB = 7050000;
  std::string mode = "USB";
  std::string vfo = "VFOA";
  bool split = false;
  std::string transmitVfo = "VFOB";
  std::int64_t rit = 0, xit = 0;
  bool ritOn = false, xitOn = false, lock = false, ptt = false;
  int memory = 0;
  // The levels "l" reads, by name, as the server writes their values
  // ("STRENGTH" -> "-54", "SWR" -> "1.500000"); a level not here is RPRT -11.
  std::map<std::string, std::string> levels;

  // The server.
  bool vfoMode = true;
  // Long command names ("get_vfo", "get_func LOCK", "get_level SWR") answered RPRT -11.
  std::set<std::string> lacking;
  // The same answered RPRT -5 after timeOutSeconds.
  std::set<std::string> timingOut;
  double answerSeconds = 0.01;
  double timeOutSeconds = 2;
  bool silent = false;  // reads and answers nothing more
  bool streaming = false;  // sends bytes without end and without a newline
  // "T 0" answered RPRT 0 but not carried out, this many times.
  int receivesDropped = 0;
  // For this long after a "T" (taken or not) "t" answers what it said, as
  // rigctld's kept transmitter does; 0: "t" reads the radio.
  double pttKeptSeconds = 0;
  bool pttTold = false;
  double pttToldAt = -1e9;
  bool closed = false;  // the connection is gone
  // Above 0: the offsets are read from a status reply that any read takes
  // when the last is this old, as Hamlib's Kenwood drivers answer them
  // from their "IF;" reply of up to half a second before.
  double offsetCacheSeconds = 0;
  // With it, an offset set moves the offset by its difference from the
  // cached reply (as those drivers turn it into RU/RD).
  bool offsetSetFromCache = false;
  double cachedAt = -1e9;
  std::int64_t cachedRit = 0, cachedXit = 0;
  std::string lastWords;  // what a child rigctld said last
  std::string dumpCaps = DummyDumpCaps();
  std::string dumpState = "1\n1\n0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0\n0 0\n9990\n9990\n0\n0\n\n\n0x0\n0x0\ndone";
  // Every line received, in order.
  std::vector<std::string> received;
  // Writes that brought lines (a status read's requests go in one).
  int writes = 0;

  // The lines received that are settings (their command letter upper case).
  std::vector<std::string> Settings() const;
  static std::string DummyDumpCaps();
};

class FakeRigctldLink : public SerialLink {
 public:
  FakeRigctldLink(FakeClock& clock, FakeRigctld& server) : clock_(clock), server_(server) {}
  bool Send(std::string_view bytes) override;
  int ReadByte() override;
  bool DiscardInput() override { return !server_.closed; }
  double NextArrival() const override;
  int Descriptor() const override { return -1; }
  std::string LastWords() override { return server_.lastWords; }

 private:
  void Answer(const std::string& line);
  FakeClock& clock_;
  FakeRigctld& server_;
  std::string partial_;
  double freeAt_ = 0;
  std::deque<std::pair<double, char>> out_;
};

}  // namespace velmaro::test
