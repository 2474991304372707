/*
 * Turns a forked child into another program: what it inherited is replaced or dropped first, then
 * execv takes over, and the code after that call runs only when it fails.
 */
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace velmaro {

void ExecChild(const std::string& program, const std::vector<std::string>& argv, int output, pid_t parent) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A parent that died before prctl would send no death signal; the changed parent id reveals
  // that.
  if (getppid() != parent) _exit(1);
  int nothing = open("/dev/null", O_RDONLY);
  if (nothing >= 0) dup2(nothing, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  dup2(output, STDERR_FILENO);
  close_range(3, ~0U, 0);
  sigset_t none;
  sigemptyset(&none);
  // A blocked signal mask would survive execv.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) std::signal(signal, SIG_DFL);
  std::vector<std::string> copies = argv;
  std::vector<char*> pointers;
  for (std::string& argument : copies) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  execv(program.c_str(), pointers.data());
  std::string message = "cannot run " + program + ": " + std::strerror(errno) + "\n";
  ssize_t written = write(STDOUT_FILENO, message.data(), message.size());
  (void)written;
  _exit(127);
}

}  // namespace velmaro
