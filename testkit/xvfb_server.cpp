// Xvfb started with -displayfd, so that it picks a free display and says which once it accepts connections.
#include "testkit/xvfb_server.h"

#include <stdexcept>

#include <unistd.h>

#include "testkit/server_process.h"

namespace noruteka::testkit {

XvfbServer::XvfbServer(XvfbRoot root) {
  std::string number;
  pid_ = StartReportingServer(
      [root](int fd) {
        const std::string descriptor = std::to_string(fd);
        // A weave root passes no -br, so its null ends the argument list there.
        const char* black = root == XvfbRoot::Black ? "-br" : nullptr;
        execlp("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-ac", black, static_cast<char*>(nullptr));
      },
      number);
  if (number.empty()) throw std::runtime_error("Xvfb did not start (is it installed?)");
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() { StopProcess(pid_); }

}  // namespace noruteka::testkit
