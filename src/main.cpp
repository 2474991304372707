// velmaro: parses the command line, builds the platform and runs the program.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/radio_choice.h"
#include "core/startup.h"
#include "platform/files/data_directory.h"
#include "platform/files/posix_files.h"
#include "platform/links/posix_links.h"
#include "platform/links/rigctld_child.h"
#include "platform/links/tcp_line_server.h"
#include "platform/links/wire_trace.h"
#include "platform/process/process.h"
#include "platform/real_platform.h"
#include "state/session.h"

namespace {

void PrintError(const std::string& message) { std::fprintf(stderr, "velmaro: %s\n", message.c_str()); }

int Run(const velmaro::CommandLine& line) {
  using namespace velmaro;
  // The listening socket first: an address that cannot be had ends the
  // start-up before the terminal is taken.
  std::unique_ptr<TcpLineServer> lines;
  if (line.listen) {
    std::string error;
    lines = line.listen->unixPath.empty()
                ? TcpLineServer::Open(line.listen->address, line.listen->port, error, line.serverLimits)
                : TcpLineServer::OpenUnix(line.listen->unixPath, error, line.serverLimits);
    if (!lines) {
      PrintError(error);
      return EXIT_FAILURE;
    }
  }
  std::optional<RealPlatform> real;
  // Every way out restores the terminal before anything is printed.
  try {
    real.emplace(line.terminal, line.links);
    if (lines) {
      real->platform().lines = lines.get();
      lines->UseClock(real->platform().clock);
      // A peer refused is noted in the trace.
      if (WireTrace* trace = real->trace()) {
        lines->UseNote([trace](const std::string& text) { trace->Line('!', text); });
      }
      real->platform().waiter.AddSource(lines.get());
    }
    Session session(real->platform(), line.session);
    RunProgram(session);
  } catch (const ProgramExit& exit) {
    if (real) real->Restore();
    return exit.status;
  } catch (const FatalError& error) {
    if (real) real->Restore();
    PrintError(error.message);
    return error.status;
  } catch (const std::exception& error) {
    if (real) real->Restore();
    PrintError(std::string("internal error: ") + error.what());
    return EXIT_FAILURE;
  }
}

// A device given as a path, seen from where the program was started.
std::string DeviceFromHere(const std::string& device) {
  using namespace velmaro;
  if (device == "sim" || device.starts_with("sim:") || device.starts_with("tcp:") || IsHostAndPort(device)) {
    return device;
  }
  return AbsolutePath(device);
}

// --dir: paths of the command line keep meaning what they meant where the
// program was started; then the directory becomes the current one.
bool EnterDirectory(velmaro::CommandLine& line) {
  using namespace velmaro;
  if (line.directory.empty()) return true;
  line.session.com1Device = DeviceFromHere(line.session.com1Device);
  line.session.com2Device = DeviceFromHere(line.session.com2Device);
  if (line.hamlib.device) line.hamlib.device = DeviceFromHere(*line.hamlib.device);
  line.links.tracePath = AbsolutePath(line.links.tracePath);
  if (!line.session.txLogPath.empty()) line.session.txLogPath = AbsolutePath(line.session.txLogPath);
  if (line.listen && !line.listen->unixPath.empty()) line.listen->unixPath = AbsolutePath(line.listen->unixPath);
  std::string error;
  if (EnterDataDirectory(line.directory, error)) return true;
  PrintError(error);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmaro;
  const std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine line = ParseCommandLine(
      args, [](const char* name) { return std::getenv(name); }, IsCharacterDevice);
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(UsageText().c_str(), stdout);
      return EXIT_SUCCESS;
    case CommandLine::Action::Version:
      std::fputs(VersionText().c_str(), stdout);
      return EXIT_SUCCESS;
    case CommandLine::Action::ListRadios: {
      std::string list, error;
      if (!ListRigctldModels(list, error)) {
        PrintError(error);
        return EXIT_FAILURE;
      }
      // From the table's header on: rigctld writes its drivers' start-up
      // messages before it.
      const std::size_t header = list.find(" Rig #");
      std::fputs(list.c_str() + (header == std::string::npos ? 0 : header), stdout);
      return EXIT_SUCCESS;
    }
    case CommandLine::Action::Fail:
      PrintError(line.message);
      std::fputs("Try 'velmaro --help' for the options.\n", stderr);
      return EXIT_FAILURE;
    case CommandLine::Action::Run:
      break;
  }
  if (!EnterDirectory(line)) return EXIT_FAILURE;
  PosixFiles files;
  std::string message;
  // A transmit journal that cannot be opened is refused at start, as a trace is.
  if (!line.session.txLogPath.empty() && !files.AppendTextFile(line.session.txLogPath, "", message)) {
    PrintError("--tx-log: " + message);
    return EXIT_FAILURE;
  }
  if (!ChooseRadio(line.hamlib, files, ListRigctldModels, line.session, message)) {
    PrintError(message);
    return EXIT_FAILURE;
  }
  // A directory where nothing can be saved says more than the radio's
  // choice not saved in it.
  if (std::string problem = DataDirectoryProblem(); !problem.empty()) line.session.startupNotice = problem;
  return Run(line);
}
