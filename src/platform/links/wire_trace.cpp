#include "platform/links/wire_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/files/descriptor.h"
#include "platform/process/emergency_receive.h"
#include "text/lines.h"

namespace velmaro {

namespace {

// The most bytes of one received line the trace holds back before it writes them.
constexpr std::size_t kLongestReceivedLine = 4096;


// What a discard reads and records itself before the link throws the rest
// away: as much as the link's own discard takes.
constexpr int kMostTraced = 4096;

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A link that records what passes through another. Received bytes are
// gathered into one line up to the ";" that ends a reply, or up to the next
// thing that happens on the link, stamped with the time of their first byte.
class TracingLink : public SerialLink {
 public:
  TracingLink(std::unique_ptr<SerialLink> inner, WireTrace& trace) : inner_(std::move(inner)), trace_(trace) {}
  ~TracingLink() override {
    FlushReceived();
    inner_.reset();
    trace_.Line('!', "close");
  }
  TracingLink(const TracingLink&) = delete;
  TracingLink& operator=(const TracingLink&) = delete;

  bool Send(std::string_view bytes) override {
    FlushReceived();
    RecordNotes();
    if (!inner_->Send(bytes)) {
      if (inner_->ClearToSendLow()) {
        trace_.Line('!', "clear-to-send (CTS) stays low: nothing sent of " + TraceText(bytes));
      } else {
        trace_.Line('>', bytes);
        trace_.Line('!', "send failed (device gone, connection closed or no room to send)");
      }
      return false;
    }
    trace_.Line('>', bytes);
    return true;
  }

  int ReadByte() override {
    const int byte = inner_->ReadByte();
    if (byte == kLinkError) {
      FlushReceived();
      if (!failed_) trace_.Line('!', "link error: the device or the connection is gone");
      failed_ = true;
    } else if (byte != kNoByte) {
      Received(static_cast<char>(byte));
    } else {
      RecordNotes();
    }
    return byte;
  }

  bool DiscardInput() override {
    FlushReceived();
    int count = 0;
    for (; count < kMostTraced; ++count) {
      const int byte = ReadByte();
      if (byte == kNoByte || byte == kLinkError) break;
    }
    FlushReceived();
    if (count > 0) trace_.Line('!', "discarded before the command: " + std::to_string(count) + " bytes");
    return inner_->DiscardInput();
  }

  int Descriptor() const override { return inner_->Descriptor(); }
  double NextArrival() const override { return inner_->NextArrival(); }
  bool ClearToSendLow() const override { return inner_->ClearToSendLow(); }
  void ExpectReply(int bytes) override { inner_->ExpectReply(bytes); }
  double QuietUntil() const override { return inner_->QuietUntil(); }

  std::string TakeNotes() override { return {}; }
  std::string LastWords() override { return inner_->LastWords(); }

  void Note(std::string_view event) override {
    FlushReceived();
    trace_.Line('!', event);
    inner_->Note(event);
  }

 private:
  void Received(char byte) {
    if (received_.empty()) receivedAt_ = trace_.Seconds();
    received_ += byte;
    // A reply of a radio ends at ";", a line of a text protocol at its end;
    // bytes that never end a line are written a bounded piece at a time.
    if (byte == ';' || byte == '\n' || received_.size() >= kLongestReceivedLine) FlushReceived();
  }

  // The far end's own messages, one event line each.
  void RecordNotes() {
    const std::string notes = inner_->TakeNotes();
    for (const std::string_view line : SplitLines(notes)) {
      if (!line.empty()) trace_.Line('!', TraceText(line));
    }
  }

  void FlushReceived() {
    if (received_.empty()) return;
    trace_.Line(receivedAt_, '<', received_);
    received_.clear();
  }

  std::unique_ptr<SerialLink> inner_;
  WireTrace& trace_;
  std::string received_;
  double receivedAt_ = 0;
  bool failed_ = false;
};

}  // namespace

std::string TraceText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    auto code = static_cast<unsigned char>(c);
    if (c == '\\') {
      text += "\\\\";
    } else if (code >= 0x20 && code < 0x7f) {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      text += escaped;
    }
  }
  return text;
}

std::unique_ptr<WireTrace> WireTrace::Create(const std::string& path, std::string& error, Now now) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write the trace file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  const bool steady = !now;
  std::unique_ptr<WireTrace> trace(new WireTrace(fd, steady ? Now(SteadySeconds) : std::move(now)));
  // The steady clock is the monotonic one that the emergency line is timed by.
  if (steady) {
    SetEmergencyTrace(fd, trace->start_);
    trace->recordsEmergency_ = true;
  }
  return trace;
}

WireTrace::WireTrace(int fd, Now now) : fd_(fd), now_(std::move(now)), start_(now_()) {}

WireTrace::~WireTrace() {
  if (recordsEmergency_) SetEmergencyTrace(-1, 0);
  CloseDescriptor(fd_);
}

double WireTrace::Seconds() const { return now_() - start_; }

void WireTrace::Line(char direction, std::string_view text) { Line(Seconds(), direction, text); }

void WireTrace::Line(double at, char direction, std::string_view text) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%.3f %c ", at, direction);
  std::string line = stamp;
  line += direction == '!' ? std::string(text) : TraceText(text);
  line += '\n';
  // One write a line, so that what is written survives a crash.
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

std::unique_ptr<SerialLink> TracingLinkOpener::Traced(std::unique_ptr<SerialLink> link, const std::string& what,
                                                      const std::string& error) {
  if (!link) {
    trace_.Line('!', "open " + what + " failed: " + error);
    return nullptr;
  }
  trace_.Line('!', "open " + what);
  return std::make_unique<TracingLink>(std::move(link), trace_);
}

std::unique_ptr<SerialLink> TracingLinkOpener::Open(const std::string& device, std::string& error) {
  std::unique_ptr<SerialLink> link = inner_.Open(device, error);
  return Traced(std::move(link), device, error);
}

std::unique_ptr<SerialLink> TracingLinkOpener::OpenRigctld(const RigctldStart& start, std::string& error) {
  std::unique_ptr<SerialLink> link = inner_.OpenRigctld(start, error);
  std::string what = "rigctld -m " + std::to_string(start.model);
  if (start.speed != 0) what += " -s " + std::to_string(start.speed);
  if (!start.device.empty()) what += " -r " + start.device;
  return Traced(std::move(link), what, error);
}

}  // namespace velmaro
