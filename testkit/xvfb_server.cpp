// Xvfb started with -displayfd, so that it picks a free display and says which once it accepts connections.
#include "testkit/xvfb_server.h"

#include <stdexcept>

#include "testkit/server_process.h"

namespace noruteka::testkit {

XvfbServer::XvfbServer(const XvfbScreen& screen) {
  std::string number;
  pid_ = StartReportingServer(
      [&screen](int fd) {
        Launch launch{.command = {"Xvfb", "-displayfd", std::to_string(fd), "-screen", "0",
                                  std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24",
                                  "-nolisten", "tcp", "-ac"}};
        if (screen.root == XvfbRoot::Black) launch.command.push_back("-br");
        return launch;
      },
      number);
  if (number.empty()) throw std::runtime_error("Xvfb did not start (is it installed?)");
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) StopProcess(pid_);
}

void XvfbServer::Stop(int signalNumber) {
  if (pid_ > 0) StopProcess(pid_, signalNumber);
  pid_ = -1;
}

}  // namespace noruteka::testkit
