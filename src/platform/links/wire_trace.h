#pragma once
// The wire trace (velmaro --trace FILE): every byte the program sends and
// receives with its time, in the line form of velmaro-sim's trace, plus a
// line for each open, close, reply time-out and clear-to-send failure, and
// the receive command sent when a signal or a crash ends the program.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/links/serial_link.h"

namespace velmaro {

// Escapes a wire text for a trace: printable bytes as they are, a backslash
// doubled, every other byte as \xHH.
std::string TraceText(std::string_view bytes);

class WireTrace {
 public:
  // Seconds on a monotonic clock; the trace counts from its creation.
  using Now = std::function<double()>;

  // The trace in a new (emptied) file; nullptr and a message when the file
  // cannot be written. On the steady clock (no now given) it also records the
  // receive command that a signal or a crash sends (emergency_receive.h).
  static std::unique_ptr<WireTrace> Create(const std::string& path, std::string& error, Now now = {});
  ~WireTrace();
  WireTrace(const WireTrace&) = delete;
  WireTrace& operator=(const WireTrace&) = delete;

  // Writes "SECONDS D TEXT" at once, SECONDS since the start to the
  // millisecond: D is '>' for bytes sent to the radio, '<' for bytes
  // received (both escaped with TraceText), '!' for an event in words.
  void Line(char direction, std::string_view text);
  void Line(double at, char direction, std::string_view text);
  double Seconds() const;

 private:
  WireTrace(int fd, Now now);
  int fd_;
  Now now_;
  double start_;
  bool recordsEmergency_ = false;
};

// Opens links through another opener and records each on the trace.
class TracingLinkOpener : public LinkOpener {
 public:
  TracingLinkOpener(LinkOpener& inner, WireTrace& trace) : inner_(inner), trace_(trace) {}
  std::unique_ptr<SerialLink> Open(const std::string& device, std::string& error) override;
  std::unique_ptr<SerialLink> OpenRigctld(const RigctldStart& start, std::string& error) override;

 private:
  std::unique_ptr<SerialLink> Traced(std::unique_ptr<SerialLink> link, const std::string& what,
                                     const std::string& error);
  LinkOpener& inner_;
  WireTrace& trace_;
};

}  // namespace velmaro
