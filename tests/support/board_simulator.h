// A simulated OPL board on a pseudo-terminal: the program opens the pty's far end as
// it would the board's serial port, and the simulator reads what arrives, decodes
// it exactly as the board's firmware would, and rebuilds the register writes with
// the moment each arrived. Whatever the protocol does not allow (a group without
// its low bit, half an A/B pair, a byte out of sync) is a fault, kept for the test.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "boards/opl_boards.h"

// What the board saw: its start (RetroWave: the framing's zero transfer and every
// expander set up), a reset of the chip, or a register write.
struct BoardArrival {
  enum class Kind { kStart, kReset, kWrite };
  Kind kind;
  std::uint16_t reg = 0;  // bank 1 from 100h
  std::uint8_t value = 0;
  double seconds = 0;  // the steady clock when its last byte arrived
  int transfer = 0;    // RetroWave: which transfer carried it, counted from 0
};

// The board's side of the wire, fed byte by byte.
class BoardDecoder {
 public:
  explicit BoardDecoder(OplBoard board) : board_(board) {}
  void Take(std::uint8_t byte, double seconds);
  std::vector<BoardArrival> arrivals;
  std::vector<std::string> faults;

 private:
  void Emit(BoardArrival::Kind kind, std::uint16_t reg, std::uint8_t value, double seconds);
  void RetroWavePayload(const std::vector<std::uint8_t>& payload, double seconds);
  void ChipLines(std::uint8_t lines, std::uint8_t bus, double seconds);

  OplBoard board_;
  std::vector<std::uint8_t> pending_;  // the bytes of the write (or transfer) under way
  bool inTransfer_ = false;
  int transfers_ = 0;
  bool framed_ = false;              // RetroWave: the zero transfer seen
  std::uint8_t expanderReady_[8]{};  // RetroWave: bit 0 IOCON, 1 IODIR, 2 GPIO set
  bool started_ = false;
  // RetroWave's chip lines: the address and value of the write under way.
  enum class Phase { kIdle, kAddress, kData } phase_ = Phase::kIdle;
  std::uint16_t reg_ = 0;
  std::uint8_t value_ = 0;
  bool inReset_ = false;
};

class BoardSimulator {
 public:
  explicit BoardSimulator(OplBoard board);
  ~BoardSimulator();
  BoardSimulator(const BoardSimulator&) = delete;
  BoardSimulator& operator=(const BoardSimulator&) = delete;

  bool Ready() const { return master_ >= 0; }
  const std::string& Device() const { return device_; }
  // A board that stops taking bytes: nothing more is read until GoOnReading.
  void StopReading() { reading_.store(false); }
  void GoOnReading() { reading_.store(true); }
  // The board unplugged: the pty's near end closed.
  void Unplug();

  std::vector<BoardArrival> Arrivals();
  std::vector<std::string> Faults();
  std::size_t Bytes();
  // Waits up to `seconds` until `count` writes have arrived.
  bool WaitForWrites(std::size_t count, double seconds);
  // Waits up to `seconds` until nothing has arrived for `quiet` seconds.
  void WaitUntilQuiet(double quiet, double seconds);

 private:
  void Run();

  int master_ = -1, slave_ = -1;
  std::string device_;
  std::atomic<bool> reading_{true};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  BoardDecoder decoder_;
  std::size_t bytes_ = 0;
  double lastArrival_ = 0;
  std::thread thread_;
};

double SteadySeconds();
