// A small program for the terminal end-to-end test: it shows a known page
// through the real platform, waits for one key, puts the terminal back and
// prints the key's bytes, so that a test can check the renderer, the resize
// handling, the key reader and the restore in a real terminal.
//
// terminal_probe [--mono | --color] [--busy | --exit | --throw]
//   after showing the page, instead of waiting for a key:
//   --busy: compute for ten seconds, as a program that never reaches its wait
//   --exit: std::exit(3)
//   --throw: an exception that nothing catches

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/process/process.h"
#include "platform/real_platform.h"
#include "screen/text_screen.h"

namespace velmaro {
namespace {

void DrawProbePage(TextScreen& screen) {
  screen.Clear(7, 0);
  screen.DrawFrame(0x1F, 2, 0x1F, 0, 1, 1, 10, 80);
  screen.PutTextAttr(" VELMARO PROBE ", 0, 1, 33, 0x70);
  // The PC glyphs of the control codes, shades, blocks and lines.
  const unsigned char glyphs[] = {17, 16, 24, 25, 26, 27, 1, 2, 3, 127, 176, 177, 178, 219, 220, 223,
                                  179, 186, 196, 205, 218, 191, 201, 187, 224, 225, 227, 248, 254};
  screen.PutText("GLYPHS ", 0, 3, 3);
  screen.PutText(std::string(reinterpret_cast<const char*>(glyphs), sizeof glyphs), 0, 3, 10);
  screen.PutTextAttr("BRIGHT YELLOW ON BLUE", 0, 5, 3, 0x1E);
  screen.PutTextAttr("BLINKING WHITE ON BLUE", 0, 6, 3, 0x9F);
  screen.PutTextAttr("GREY ON RED", 0, 7, 3, 0x47);
  screen.PutTextAttr("BLUE ON GREY", 0, 8, 3, 0x71);
  screen.PutTextAttr("CYAN ON BLACK", 0, 12, 3, 0x03);
  screen.PutTextAttr(std::string("[\0]", 3), 0, 13, 3, 0x07);
  screen.PutTextAttr("BLUE ON BLACK", 0, 14, 3, 0x01);
  screen.PutTextAttr("BLACK ON BLACK", 0, 15, 3, 0x00);
  screen.PutTextAttr("#", 0, 25, 80, 0x0E);
  screen.ShowCursor(9, 5);
}

int RunProbe(int argc, char** argv) {
  TerminalOptions options;
  options.sound = false;
  std::string instead;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--busy") == 0 || std::strcmp(argv[i], "--exit") == 0 ||
        std::strcmp(argv[i], "--throw") == 0) {
      instead = argv[i];
    }
    if (std::strcmp(argv[i], "--mono") == 0) options.colors = TerminalOptions::ColorMode::Mono;
    if (std::strcmp(argv[i], "--color") == 0) options.colors = TerminalOptions::ColorMode::Color;
  }
  std::string key;
  {
    RealPlatform real(options);
    Platform& platform = real.platform();
    TextScreen screen;
    DrawProbePage(screen);
    platform.waiter.SetBeforeBlock([&] { platform.terminal.Present(screen.Page(0), screen.cursor); });
    if (!instead.empty()) platform.terminal.Present(screen.Page(0), screen.cursor);
    if (instead == "--busy") {
      double end = platform.clock.Now() + 10;
      while (platform.clock.Now() < end) {
      }
    }
    if (instead == "--exit") std::exit(3);
    if (instead == "--throw") throw std::runtime_error("uncaught");
    while ((key = platform.keyboard.ReadKey()).empty()) platform.waiter.Wait(kNever, &platform.keyboard, nullptr);
  }
  std::printf("probe key:");
  for (const char c : key) std::printf(" %02x", static_cast<unsigned char>(c));
  std::printf("\n");
  return 0;
}

}  // namespace
}  // namespace velmaro

int main(int argc, char** argv) {
  try {
    return velmaro::RunProbe(argc, argv);
  } catch (const velmaro::ProgramExit& exit) {
    return exit.status;
  } catch (const velmaro::FatalError& error) {
    std::fprintf(stderr, "%s\n", error.message.c_str());
    return error.status;
  }
}
