// Micro-benchmarks that show where VELMARO spends its processor time: the
// renderer's cell diff and its ncurses output, the code page 437 map, the key
// decoder, the simulated radio, and whole operations in-process on the
// virtual clock. They find cost; they are not targets.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "about/about.h"
#include "core/main_screen.h"
#include "core/status_poll.h"
#include "page/vfo_ops.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/curses_terminal.h"
#include "platform/terminal/key_decoder.h"
#include "radio/connect.h"
#include "sim/sim_radio.h"
#include "state/session.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

// The clock's seconds digit on the main screen (row 2, column 78).
constexpr int kClockCell = 1 * kScreenColumns + 77;

// A whole program in-process on an unpaced radio, on the main screen.
struct MainScreenRig {
  MainScreenRig() {
    rig.links.Attach("sim:1", 1, 0);
    RigState& state = rig.session->rig;
    state.colors = ColorSchemeFor(true);
    state.pollEnabled = true;
    state.port = "1";
    state.scan = ScanSettings{".030", "30.0", "1", "0.5"};
    rig.session->screen.Clear(state.colors.normal, state.colors.background);
    ConnectRadio(*rig.session);
    PaintMainScreen(*rig.session);
  }
  Session& session() { return *rig.session; }
  const CellPage& page() { return rig.session->screen.Page(0); }

  test::TestRig rig;
};

// The pages the renderer goes between: the main screen, the same a second
// later, after one tuning step, and the about screen.
struct Pages {
  Pages() {
    MainScreenRig program;
    main = program.page();
    clock = main;
    clock[kClockCell].character = clock[kClockCell].character == '1' ? '2' : '1';
    TuneStep(program.session(), true);
    tuned = program.page();
    program.rig.keyboard.Press(" ");
    ShowAbout(program.session());
    about = program.page();
  }
  CellPage main, clock, tuned, about;
};

const Pages& ThePages() {
  static const Pages pages;
  return pages;
}

enum class Change { kNone, kClock, kTuning, kFull };

// The page pair of a change: what the terminal shows and what is wanted.
std::pair<const CellPage*, const CellPage*> PagesOf(Change change) {
  const Pages& pages = ThePages();
  switch (change) {
    case Change::kNone:
      return {&pages.main, &pages.main};
    case Change::kClock:
      return {&pages.main, &pages.clock};
    case Change::kTuning:
      return {&pages.main, &pages.tuned};
    case Change::kFull:
      break;
  }
  return {&pages.main, &pages.about};
}

void BM_ChangedRuns(benchmark::State& state, Change change) {
  auto [shown, wanted] = PagesOf(change);
  std::size_t runs = 0;
  for (auto _ : state) {
    std::vector<CellRun> found = ChangedRuns(*shown, *wanted);
    runs = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK_CAPTURE(BM_ChangedRuns, unchanged, Change::kNone);
BENCHMARK_CAPTURE(BM_ChangedRuns, clock, Change::kClock);
BENCHMARK_CAPTURE(BM_ChangedRuns, tuning_step, Change::kTuning);
BENCHMARK_CAPTURE(BM_ChangedRuns, main_to_about, Change::kFull);

void BM_Cp437ToUnicode(benchmark::State& state) {
  for (auto _ : state) {
    char32_t sum = 0;
    for (int code = 0; code < 256; ++code) sum += Cp437ToUnicode(static_cast<std::uint8_t>(code));
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel("all 256 codes");
}
BENCHMARK(BM_Cp437ToUnicode);

// The renderer on a real pty: what Present costs and writes for each change.
// The other side of the pty is drained after every call.
class PtyTerminal {
 public:
  PtyTerminal() {
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenColumns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    fcntl(master_, F_SETFL, O_NONBLOCK);
    setenv("TERM", "xterm-256color", 0);
    terminal_ = std::make_unique<CursesTerminal>(TerminalOptions::ColorMode::Color, slave_, slave_);
  }
  ~PtyTerminal() {
    terminal_->Close();
    Drain();
    close(slave_);
    close(master_);
  }
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  CursesTerminal& terminal() { return *terminal_; }
  // The bytes written to the terminal since the last call.
  std::size_t Drain() {
    std::size_t total = 0;
    std::array<char, 65536> buffer{};
    for (;;) {
      ssize_t n = read(master_, buffer.data(), buffer.size());
      if (n <= 0) return total;
      total += static_cast<std::size_t>(n);
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<CursesTerminal> terminal_;
};

void BM_Present(benchmark::State& state, Change change) {
  auto [shown, wanted] = PagesOf(change);
  PtyTerminal pty;
  CursorState hidden;
  hidden.visible = false;
  pty.terminal().Present(*shown, hidden);
  pty.Drain();
  std::size_t bytes = 0;
  bool forth = true;
  for (auto _ : state) {
    // Back and forth between the two pages, so that every call has the change.
    pty.terminal().Present(forth || change == Change::kNone ? *wanted : *shown, hidden);
    forth = !forth;
    bytes += pty.Drain();
  }
  state.counters["bytes_written"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_Present, unchanged, Change::kNone);
BENCHMARK_CAPTURE(BM_Present, clock, Change::kClock);
BENCHMARK_CAPTURE(BM_Present, tuning_step, Change::kTuning);
BENCHMARK_CAPTURE(BM_Present, main_to_about, Change::kFull);

void BM_KeyDecoder(benchmark::State& state, std::string bytes) {
  KeyDecoder decoder;
  double now = 0;
  std::size_t keys = 0;
  for (auto _ : state) {
    now += 0.02;
    decoder.Feed(bytes, now);
    keys = 0;
    while (!decoder.Next(now).empty()) ++keys;
  }
  state.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK_CAPTURE(BM_KeyDecoder, pgup, std::string("\x1b[5~"));
BENCHMARK_CAPTURE(BM_KeyDecoder, letter, std::string("l"));
BENCHMARK_CAPTURE(BM_KeyDecoder, paste_64, std::string(64, 'a'));
BENCHMARK_CAPTURE(BM_KeyDecoder, pgup_x16, [] {
  std::string held;
  for (int i = 0; i < 16; ++i) held += "\x1b[5~";
  return held;
}());

void BM_SimRadioReceive(benchmark::State& state, std::string command) {
  sim::SimRadio radio(1);
  std::size_t replyBytes = 0;
  for (auto _ : state) {
    std::string reply = radio.Receive(command);
    replyBytes = reply.size();
    benchmark::DoNotOptimize(reply.data());
  }
  state.SetLabel(command + " -> " + std::to_string(replyBytes) + " bytes");
}
BENCHMARK_CAPTURE(BM_SimRadioReceive, status, std::string("IF;"));
BENCHMARK_CAPTURE(BM_SimRadioReceive, frequency_query, std::string("FA;"));
BENCHMARK_CAPTURE(BM_SimRadioReceive, frequency_setting, std::string("FA00014195010;"));

// Whole operations in-process: the program's own work for one status poll
// and one tuning step, with the radio unpaced and the clock virtual.
void BM_StatusPoll(benchmark::State& state) {
  MainScreenRig program;
  for (auto _ : state) StatusPoll(program.session());
  state.SetLabel("IF, FB, LK; nothing changed");
}
BENCHMARK(BM_StatusPoll);

void BM_TuneStep(benchmark::State& state) {
  MainScreenRig program;
  bool up = true;
  for (auto _ : state) {
    TuneStep(program.session(), up);
    up = !up;
  }
  state.SetLabel("FA query and setting, readout drawn");
}
BENCHMARK(BM_TuneStep);

void BM_PaintMainScreen(benchmark::State& state) {
  MainScreenRig program;
  for (auto _ : state) {
    program.session().rig.lastStatus = "*";
    PaintMainScreen(program.session());
  }
  state.SetLabel("cells and the poll it runs");
}
BENCHMARK(BM_PaintMainScreen);

}  // namespace
}  // namespace velmaro

BENCHMARK_MAIN();
