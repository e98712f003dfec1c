// A board's serial port: raw bytes, 8N1, no flow control, held by this program alone.
//
// Writing never blocks the caller for long: the port is non-blocking, and Send
// waits (poll) while it takes no more, carries on after short writes, and gives up
// when nothing has gone through for a while. Programs that wrote to these ports
// without waiting lost bytes and garbled the music; this one waits, on a thread
// that is not the frame loop's.
#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device at `baud`: "" once it is open, else why not, in a few words
  // that say what to do ("permission denied: join the dialout group ...").
  std::string Open(const std::string& device, int baud);

  enum class Sent { kAll, kStalled, kGone };
  // Sends every byte. kStalled when the port took nothing for `stallSeconds`, or
  // once `stop` is set (looked at every few milliseconds while waiting); kGone when
  // the device went away (unplugged, the line hung up), with the reason.
  Sent Send(std::span<const std::uint8_t> bytes, double stallSeconds, const std::atomic<bool>& stop,
            std::string& reason);
  // Waits up to `seconds` until every byte sent has left the port.
  void WaitUntilSent(double seconds);
  // Waits up to `seconds` for what was sent to leave the port, drops what is still
  // in its buffer then (a stalled device would otherwise hold close() for as long
  // as its driver allows), and closes it.
  void Close(double seconds = 0);

 private:
  int fd_ = -1;
};

// Why an open failed, for errno `error` (what to do about it where there is
// something to do).
std::string SerialOpenFailure(int error);
