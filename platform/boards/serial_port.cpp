#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "serial_port_internal.h"

namespace {

speed_t SpeedOf(int baud) {
  switch (baud) {
    case 2000000:
      return B2000000;
    case 115200:
      return B115200;
    default:
      return B9600;
  }
}

// Raw 8N1: no parity, one stop bit, eight data bits; no flow control in either
// direction (RTS/CTS, XON/XOFF); the modem's lines ignored (CLOCAL), so a board
// that never raises carrier detect is written to all the same.
bool SetRaw(int fd, int baud) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return false;
  cfmakeraw(&mode);
  mode.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS);
  mode.c_cflag |= CS8 | CLOCAL | CREAD;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  cfsetispeed(&mode, SpeedOf(baud));
  cfsetospeed(&mode, SpeedOf(baud));
  return tcsetattr(fd, TCSANOW, &mode) == 0;
}

// How often a wait for the port looks whether it is to stop.
constexpr double kStopLook = 0.02;

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string SerialOpenFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "no such device (is the board plugged in? ls /dev/ttyACM* /dev/ttyUSB*)";
    case EACCES:
    case EPERM:
      return "permission denied: join the dialout group (sudo usermod -aG dialout $USER, "
             "then log in again)";
    case ENOTTY:
      return "not a serial port";
    case EBUSY:
    case EWOULDBLOCK:
      return "in use by another program";
    case EISDIR:
      return "a folder, not a serial port";
    default:
      return std::strerror(error);
  }
}

SerialPort::~SerialPort() {
  Close();
}

std::string SerialPort::Open(const std::string& device, int baud) {
  Close();
  // Non-blocking: opening never waits for a carrier, and writing never waits unseen.
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return SerialOpenFailure(errno);
  const auto fail = [fd](int error) {
    close(fd);
    return SerialOpenFailure(error);
  };
  if (!isatty(fd)) return fail(ENOTTY);
  // Ours alone: TIOCEXCL keeps other programs from opening it, the lock keeps out
  // those that honour locks (and holds for a second copy run as root, which
  // TIOCEXCL lets through).
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  if (ioctl(fd, TIOCEXCL) != 0) return fail(errno);
  if (!SetRaw(fd, baud)) return fail(errno);
  tcflush(fd, TCIOFLUSH);  // what an earlier program left unsent is not ours to send
  fd_ = fd;
  return "";
}

SerialPort::Sent SerialPort::Send(std::span<const std::uint8_t> bytes, double stallSeconds,
                                  const std::atomic<bool>& stop, std::string& reason) {
  if (fd_ < 0) {
    reason = "not open";
    return Sent::kGone;
  }
  std::size_t done = 0;
  double lastProgress = Seconds();
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      lastProgress = Seconds();
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      reason = std::strerror(errno);
      return Sent::kGone;
    }
    const double left = lastProgress + stallSeconds - Seconds();
    if (left <= 0 || stop.load()) return Sent::kStalled;
    pollfd wait{fd_, POLLOUT, 0};
    const int ready = poll(&wait, 1, static_cast<int>(std::ceil(std::min(left, kStopLook) * 1000)));
    if (ready > 0 && (wait.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      reason = (wait.revents & POLLHUP) != 0 ? "the line hung up" : "input/output error";
      return Sent::kGone;
    }
  }
  return Sent::kAll;
}

void SerialPort::WaitUntilSent(double seconds) {
  const double until = Seconds() + seconds;
  int unsent = 0;
  while (fd_ >= 0 && ioctl(fd_, TIOCOUTQ, &unsent) == 0 && unsent > 0 && Seconds() < until) {
    usleep(1000);
  }
}

void SerialPort::Close(double seconds) {
  if (fd_ < 0) return;
  WaitUntilSent(seconds);
  int unsent = 0;
  if (ioctl(fd_, TIOCOUTQ, &unsent) != 0 || unsent > 0) tcflush(fd_, TCOFLUSH);
  close(fd_);
  fd_ = -1;
}
