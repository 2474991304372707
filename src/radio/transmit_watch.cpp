/*
 * Keeps the record of the current transmission in step with the radio state. WatchTransmitter
 * compares rig.transmitting with rig.transmission on each call: it opens a record when keying
 * appears and closes it through EndTransmission, which writes the journal line. NoteKeyer must run
 * before the call that first sees the keying, or the radio itself is named. Past the limit,
 * PutOnReceive drops the transmitter before the record closes.
 */
#include "radio/transmit_watch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "radio/kenwood_radio.h"
#include "radio/status_text.h"

namespace velmaro {

namespace {

// The frequency the radio transmits on: with split on, the VFO not in use.
Hertz TransmitFrequency(const RigState& rig) {
  const RadioStatus& status = rig.status;
  if (rig.splitOn && status.vfo != Vfo::kMemory) {
    // Where the other VFO's frequency is unknown, the one in use stands in, and 0 where that is
    // missing too.
    const std::optional<Hertz> other = status.vfo == Vfo::kB ? status.vfoA : status.vfoB;
    if (other) return *other;
  }
  return status.frequency.value_or(0);
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void EndTransmission(Session& session) {
  RigState& rig = session.rig;
  // Copied before the reset destroys it; the caller makes sure a transmission is open.
  const Transmission ended = *rig.transmission;
  rig.transmission.reset();
  if (session.options.txLogPath.empty()) return;
  const std::string line = JournalLine(ended, session.platform.clock.Now());
  std::string error;
  if (session.platform.files.AppendTextFile(session.options.txLogPath, line + "\n", error)) {
    // A success rearms the notice, so a later failure is told again.
    rig.journalFailing = false;
    return;
  }
  // A journal that cannot be written costs the transmitter nothing: the line
  // goes to the trace, and the user is told once while the failure lasts.
  if (session.platform.note) session.platform.note("tx-log not written (" + error + "): " + line);
  if (rig.journalFailing) return;
  rig.journalFailing = true;
  rig.journalNotice = "Tx log not written: " + error;
}

}  // namespace

void NoteKeyer(RigState& rig, int client, std::string name) { rig.nextKeyer = TransmitKeyer{client, std::move(name)}; }

void WatchTransmitter(Session& session, bool radioFree) {
  RigState& rig = session.rig;
  const double now = session.platform.clock.Now();
  const std::optional<TransmitKeyer> keyer = std::move(rig.nextKeyer);
  // Moving from an optional leaves it engaged, so it is emptied here. A note thus serves one call
  // only and cannot name a later keying.
  rig.nextKeyer.reset();
  if (rig.transmitting && !rig.transmission) {
    Transmission started;
    started.keyer = keyer.value_or(TransmitKeyer{kRadioKeyer, "radio"});
    started.since = now;
    started.utcStart = session.platform.clock.UtcDateTime();
    started.frequency = TransmitFrequency(rig);
    started.mode = Trimmed(rig.modeName);
    rig.transmission = std::move(started);
  } else if (!rig.transmitting && rig.transmission) {
    EndTransmission(session);
    return;
  }
  const double limit = session.options.txLimitSeconds;
  if (!rig.transmission || limit <= 0 || now - rig.transmission->since < limit) return;
  // Past the limit: back to receive, whoever keyed.
  Radio& radio = SessionRadio(session);
  // The record stays open without a link, so the next call tries again.
  if (!radio.Connected()) return;
  PutOnReceive(session, radioFree);
  ForceStatusRedraw(rig);
  // Closed here, so that the journal's length ends at the cut-off and not at the next call.
  EndTransmission(session);
}

std::string KeyerText(const Transmission& transmission, double now, std::size_t width) {
  // A clock set back counts as 0, and the cap of 359999 s shows as 5999:59.
  const long seconds = static_cast<long>(std::min(std::floor(std::max(0.0, now - transmission.since)), 359999.0));
  const std::string length = " " + std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                             std::to_string(seconds % 60);
  std::string name = transmission.keyer.name;
  // The time takes its room first and the name is cut: at width 12, "keyboard" after 72 s gives
  // "keyboar 1:12".
  const std::size_t room = width > length.size() ? width - length.size() : 0;
  if (name.size() > room) name.resize(room);
  std::string text = name + length;
  text.resize(width, ' ');
  return text;
}

std::string JournalLine(const Transmission& transmission, double end) {
  const double seconds = std::max(0.0, end - transmission.since);
  char length[32];
  std::snprintf(length, sizeof length, "%.1f", seconds);
  // The "-" holds the mode's place, so the keyer stays the fifth field.
  return transmission.utcStart + " " + length + " " + std::to_string(transmission.frequency) + " " +
         (transmission.mode.empty() ? "-" : transmission.mode) + " " + transmission.keyer.name;
}

void PutOnReceive(Session& session, bool radioFree) {
  RigState& rig = session.rig;
  Radio& radio = SessionRadio(session);
  if (radioFree) {
    radio.SetTransmit(false);
  } else {
    // Not a step boundary, but no exchange runs while the program blocks
    // for one key: the receive command goes straight onto the link.
    radio.ReceiveAtOnce();
  }
  rig.transmitting = false;
  rig.status.transmitting = false;
  // Positions count from 1, so character 29 is index 28; a shorter text is left alone.
  if (rig.statusText.size() >= static_cast<std::size_t>(kStatusTransmit)) rig.statusText[kStatusTransmit - 1] = '0';
}

}  // namespace velmaro
