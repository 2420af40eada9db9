#include "support/owndisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace NTZRAppTest {

namespace {

// The same screen as xvfb-run's, which the tests were written against.
constexpr const char* kScreen = "1280x1024x24";
// A loaded machine may take long to start a server; a missing one answers
// at once.
constexpr int kStartDeadlineMs = 60000;

class COwnDisplay {
 public:
  COwnDisplay() : m_owner(::getpid()) {}
  ~COwnDisplay() {
    // A death test's forked child must not stop its parent's server.
    if (m_server <= 0 || ::getpid() != m_owner) return;
    ::kill(m_server, SIGTERM);
    ::waitpid(m_server, nullptr, 0);
  }
  COwnDisplay(const COwnDisplay&) = delete;
  COwnDisplay& operator=(const COwnDisplay&) = delete;

  // The display's name (":N"), empty when the server did not start.
  std::string Start() {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) RunServer(pipeEnds);
    ::close(pipeEnds[1]);
    m_server = pid;
    std::string number = ReadLine(pipeEnds[0]);
    ::close(pipeEnds[0]);
    return number.empty() ? std::string() : ":" + number;
  }

 private:
  [[noreturn]] static void RunServer(const int pipeEnds[2]) {
    // The server goes with the test process, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::close(pipeEnds[0]);
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      ::dup2(quiet, STDOUT_FILENO);
      ::dup2(quiet, STDERR_FILENO);
    }
    const std::string fd = std::to_string(pipeEnds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", kScreen, "-nolisten",
             "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }

  // The display number Xvfb writes once it accepts connections.
  static std::string ReadLine(int fd) {
    std::string line;
    pollfd wait{fd, POLLIN, 0};
    while (::poll(&wait, 1, kStartDeadlineMs) > 0) {
      char c = 0;
      if (::read(fd, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }

  pid_t m_owner;
  pid_t m_server = -1;
};

}  // namespace

void UseOwnDisplayWhenAsked() {
  if (std::getenv("TESSORA_TEST_OWN_DISPLAY") == nullptr) return;
  static COwnDisplay server;
  static const std::string display = server.Start();
  if (display.empty()) {
    std::fprintf(stderr, "No X server of the test's own: staying on DISPLAY\n");
    return;
  }
  ::setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace NTZRAppTest
