// The serial port that carries a remote caller (it stands where the FOSSIL
// driver stood): a tty device, an inherited descriptor (fd:N) or stdio.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace ktal {

// Status bits, as the FOSSIL status call reported them.
enum PortStatus : unsigned {
  kPortRing = 0x40,       // ring indicator
  kPortCarrier = 0x80,    // carrier detect
  kPortDataReady = 0x100, // a received byte is waiting
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens the line; false when the device does not answer.
  virtual bool Init() = 0;
  virtual void Deinit() = 0;
  // Sets the line speed; false for a speed the port cannot take.
  virtual bool SetSpeed(unsigned baud) = 0;
  // Sends one byte, waiting until the port has taken it.
  virtual void Send(uint8_t byte) = 0;
  // The next received byte, or -1 when none waits.
  virtual int Receive() = 0;
  // PortStatus bits.
  virtual unsigned Status() = 0;
  // Pushes buffered output to the line.
  virtual void Flush() {}
  // The descriptor that turns readable when a byte arrives or the peer hangs
  // up, for the input layer to block on; -1 when there is none.
  virtual int InputFd() { return -1; }
  // True when a loss of carrier gives no event on InputFd (a serial line
  // whose carrier is read from its modem lines): the input layer then looks
  // at the status now and then while it waits.
  virtual bool CarrierNeedsPolling() { return true; }
};

}  // namespace ktal
