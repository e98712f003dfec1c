/*
 * Plays the far end of a serial sound board on a pseudo-terminal, so that a test can see what was
 * sent and when. A thread reads the master end and feeds each byte to the decoder, which follows
 * the chosen board's protocol and turns the bytes into resets, writes and starts, or into fault
 * texts when they break the protocol. The mutex guards the descriptors and the decoder's results;
 * the thread and the test's queries both take it, and the queries return copies.
 */
#include "tests/support/board_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

}  // namespace

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The transfer count goes up only after a payload is decoded, so all arrivals from one RetroWave
// transfer carry the same number.
void BoardDecoder::Emit(BoardArrival::Kind kind, std::uint16_t reg, std::uint8_t value,
                        double seconds) {
  arrivals.push_back({kind, reg, value, seconds, transfers_});
}

void BoardDecoder::Take(std::uint8_t byte, double seconds) {
  switch (board_) {
    case OplBoard::kOpl2Board:
      pending_.push_back(byte);
      if (pending_.size() < 2) return;
      if (pending_[0] == 0xFF && pending_[1] == 0xA5) {
        Emit(BoardArrival::Kind::kReset, 0, 0, seconds);
      } else {
        Emit(BoardArrival::Kind::kWrite, pending_[0], pending_[1], seconds);
      }
      pending_.clear();
      return;
    case OplBoard::kOpl3Duo: {
      const bool first = (byte & 0x80) != 0;
      // Only the first byte of three has its high bit set. A first byte that comes early drops the
      // unfinished group and starts a new one; a later byte with no group open is dropped.
      if (first != pending_.empty()) {
        faults.push_back("byte " + Hex(byte) + " out of step");
        pending_.clear();
        if (!first) return;
      }
      pending_.push_back(byte);
      if (pending_.size() < 3) return;
      // Example: 84h 0Bh 23h gives register (4 << 6) | 5 = 105h and value 80h | 23h = A3h.
      const auto reg = static_cast<std::uint16_t>(((pending_[0] & 0x7F) << 6) | (pending_[1] >> 1));
      const auto value = static_cast<std::uint8_t>(((pending_[1] & 1) << 7) | pending_[2]);
      pending_.clear();
      if (reg == 0xFF && value == 0xA5) {
        Emit(BoardArrival::Kind::kReset, 0, 0, seconds);
      } else {
        Emit(BoardArrival::Kind::kWrite, reg, value, seconds);
      }
      return;
    }
    case OplBoard::kRetroWave:
      break;
  }
  // 00h opens a transfer and 02h closes it. Data groups carry a set low bit, so neither marker can
  // be mistaken for data.
  if (byte == 0x00) {
    if (inTransfer_) faults.push_back("00h inside a transfer");
    inTransfer_ = true;
    pending_.clear();
    return;
  }
  if (!inTransfer_) {
    faults.push_back("byte " + Hex(byte) + " outside a transfer");
    return;
  }
  if (byte != 0x02) {
    if ((byte & 1) == 0) faults.push_back("group " + Hex(byte) + " without its low bit");
    pending_.push_back(static_cast<std::uint8_t>(byte >> 1));
    return;
  }
  inTransfer_ = false;
  // The 7-bit groups back into bytes; what is left over must be the zero padding of
  // fewer than seven bits, so the group count is exactly ceil(8n / 7).
  std::vector<std::uint8_t> payload;
  unsigned bits = 0;
  int count = 0;
  // Example: the groups 20h 04h 40h hold 21 bits. The second completes 40h and leaves six bits,
  // the third completes 12h and leaves five zero bits as padding.
  for (std::uint8_t group : pending_) {
    bits = (bits << 7) | group;
    count += 7;
    if (count >= 8) {
      count -= 8;
      payload.push_back(static_cast<std::uint8_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  if (count >= 7 || bits != 0) faults.push_back("a transfer's padding is not zero bits");
  RetroWavePayload(payload, seconds);
  ++transfers_;
}

void BoardDecoder::RetroWavePayload(const std::vector<std::uint8_t>& payload, double seconds) {
  if (payload.size() == 1 && payload[0] == 0x00) {
    framed_ = true;
    return;
  }
  // Bits 1 to 3 of the first byte pick the expander, so 42h addresses expander 1; the mask checks
  // the other bits.
  if (payload.size() < 4 || (payload[0] & 0xF1) != 0x40) {
    faults.push_back("a payload that is no expander write");
    return;
  }
  const int expander = (payload[0] >> 1) & 7;
  const std::uint8_t reg = payload[1];
  if ((payload.size() - 2) % 2 != 0) faults.push_back("half an A/B pair");
  if (reg == 0x0A || reg == 0x00) {
    const std::uint8_t want = reg == 0x0A ? 0x28 : 0x00;
    if (payload.size() != 4 || payload[2] != want || payload[3] != want) {
      faults.push_back("expander set up wrong");
    }
    // Each expander collects three bits: 1 for register 0Ah, 2 for register 00h and 4 for its
    // first GPIO write. The board starts once all of them stand at 7.
    expanderReady_[expander] |= reg == 0x0A ? 1 : 2;
    return;
  }
  if (reg != 0x12) {
    faults.push_back("expander register " + Hex(reg));
    return;
  }
  if ((expanderReady_[expander] & 3) != 3) faults.push_back("GPIO written before IOCON and IODIR");
  if (!framed_) faults.push_back("an expander written before the zero transfer");
  expanderReady_[expander] |= 4;
  if (!started_) {
    bool all = true;
    for (std::uint8_t ready : expanderReady_) all = all && ready == 7;
    if (all) {
      started_ = true;
      Emit(BoardArrival::Kind::kStart, 0, 0, seconds);
    }
    // An FFh FFh pair before or at the start only sets the lines idle, so it is not passed on as
    // chip traffic.
    if (payload.size() == 4 && payload[2] == 0xFF && payload[3] == 0xFF) return;
  }
  if (expander != 1) {
    faults.push_back("chip lines on expander " + std::to_string(expander));
    return;
  }
  if (!started_) faults.push_back("the chip written before every expander was set up");
  for (std::size_t k = 2; k + 1 < payload.size(); k += 2)
    ChipLines(payload[k], payload[k + 1], seconds);
}

// GPIOA: bit 0 /IC, bit 1 A0, bit 2 A1, bits 3-4 the strobes; GPIOB: the data bus.
void BoardDecoder::ChipLines(std::uint8_t lines, std::uint8_t bus, double seconds) {
  const std::uint16_t bank = (lines & 0x04) != 0 ? 0x100 : 0;
  // A write takes three steps: E5h with bus 05h sets register 105h, E7h with 20h sets the value,
  // and FBh with 20h still on the bus reports the write. The value must come with the same bank as
  // its address.
  switch (lines) {
    case 0xFE:
      inReset_ = true;
      phase_ = Phase::kIdle;
      return;
    case 0xFF:
      // A reset is reported when the line is released, and only if FEh had pulled it low before.
      if (inReset_) Emit(BoardArrival::Kind::kReset, 0, 0, seconds);
      inReset_ = false;
      phase_ = Phase::kIdle;
      return;
    case 0xE1:
    case 0xE5:
      if (phase_ != Phase::kIdle) faults.push_back("an address in the middle of a write");
      reg_ = static_cast<std::uint16_t>(bank | bus);
      phase_ = Phase::kAddress;
      return;
    case 0xE3:
    case 0xE7:
      if (phase_ != Phase::kAddress || (reg_ & 0x100) != bank) {
        faults.push_back("a value without its address");
      }
      value_ = bus;
      phase_ = Phase::kData;
      return;
    case 0xFB:
      if (phase_ != Phase::kData || bus != value_) {
        faults.push_back("a latch without its value");
      } else {
        Emit(BoardArrival::Kind::kWrite, reg_, value_, seconds);
      }
      phase_ = Phase::kIdle;
      return;
    default:
      faults.push_back("chip lines " + Hex(lines));
  }
}

BoardSimulator::BoardSimulator(OplBoard board) : decoder_(board) {
  char name[128];
  // If no pseudo-terminal can be had, both ends stay at -1 and no thread starts; Unplug and the
  // destructor cope with that.
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  device_ = name;
  // Neither end goes to a program the test starts: a copy of the near end there
  // would keep the line up after Unplug.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // The near end raw too, so nothing between the two ends changes a byte.
  termios mode{};
  tcgetattr(slave_, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave_, TCSANOW, &mode);
  thread_ = std::thread([this] { Run(); });
}

BoardSimulator::~BoardSimulator() {
  // The thread is joined before the ends are closed, and before the members it uses are destroyed.
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  Unplug();
}

void BoardSimulator::Unplug() {
  std::lock_guard lock(mutex_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  master_ = slave_ = -1;
}

void BoardSimulator::Run() {
  std::uint8_t buffer[4096];
  while (!stop_.load()) {
    int fd = -1;
    {
      std::lock_guard lock(mutex_);
      fd = master_;
    }
    // While reading is switched off the bytes stay in the terminal's buffer, so a sender can find
    // the line full.
    if (fd < 0 || !reading_.load()) {
      usleep(2000);
      continue;
    }
    pollfd wait{fd, POLLIN, 0};
    // The wait happens without the lock, so queries and Unplug are not held up, and its 5 ms limit
    // lets the loop notice a stop.
    if (poll(&wait, 1, 5) <= 0 || (wait.revents & POLLIN) == 0) continue;
    std::lock_guard lock(mutex_);
    // Unplug may have closed the line during the wait, so the descriptor is checked again under
    // the lock.
    if (master_ < 0) continue;
    const ssize_t n = read(master_, buffer, sizeof buffer);
    // Everything taken in one read, up to 4096 bytes, gets the same arrival time.
    const double now = SteadySeconds();
    for (ssize_t k = 0; k < n; ++k) decoder_.Take(buffer[k], now);
    if (n > 0) {
      bytes_ += static_cast<std::size_t>(n);
      lastArrival_ = now;
    }
  }
}

std::vector<BoardArrival> BoardSimulator::Arrivals() {
  std::lock_guard lock(mutex_);
  return decoder_.arrivals;
}

std::vector<std::string> BoardSimulator::Faults() {
  std::lock_guard lock(mutex_);
  return decoder_.faults;
}

std::size_t BoardSimulator::Bytes() {
  std::lock_guard lock(mutex_);
  return bytes_;
}

// Counts register writes only, not resets or starts, and looks again every 5 ms. With no time
// allowed it returns false without looking.
bool BoardSimulator::WaitForWrites(std::size_t count, double seconds) {
  const double until = SteadySeconds() + seconds;
  while (SteadySeconds() < until) {
    std::size_t writes = 0;
    for (const BoardArrival& a : Arrivals()) writes += a.kind == BoardArrival::Kind::kWrite;
    if (writes >= count) return true;
    usleep(5000);
  }
  return false;
}

void BoardSimulator::WaitUntilQuiet(double quiet, double seconds) {
  const double until = SteadySeconds() + seconds;
  while (SteadySeconds() < until) {
    double last = 0;
    {
      std::lock_guard lock(mutex_);
      last = lastArrival_;
    }
    // Silence counts from the last arrival or from the call, whichever is later, so an old arrival
    // does not end the wait at once. Running out of time returns just the same.
    if (SteadySeconds() - std::max(last, until - seconds) >= quiet) return;
    usleep(5000);
  }
}
