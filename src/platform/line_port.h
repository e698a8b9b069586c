// The serial ports of Linux that carry a caller, behind SerialPort:
// - a tty device path (a real serial line: termios speed, carrier from DCD
//   through TIOCMGET, ring from RI);
// - "fd:N", a connected socket or tty inherited from the host, the way a BBS
//   host hands a caller to a door program;
// - "stdio", standard input and output.
// Where the line has no modem signals (sockets, pipes, pseudo-terminals)
// carrier means the peer has not hung up, and there is never a ring.
//
// Output is buffered until Flush (or until the buffer fills), so a screen is
// sent in few writes; writing to a caller who has hung up does not kill the
// program (SIGPIPE is ignored once a line is open) but reads as carrier loss.
#pragma once
#include <termios.h>

#include <memory>
#include <string>

#include "platform/serial_port.h"

namespace ktal {

class LinePort : public SerialPort {
 public:
  // A tty device to open at Init.
  static std::unique_ptr<LinePort> Device(std::string path);
  // Descriptors already open (fd:N passes the same one twice).
  static std::unique_ptr<LinePort> Descriptors(int in_fd, int out_fd, std::string name);
  ~LinePort() override;

  bool Init() override;
  void Deinit() override;
  bool SetSpeed(unsigned baud) override;
  void Send(uint8_t byte) override;
  int Receive() override;
  unsigned Status() override;
  void Flush() override;
  int InputFd() override { return open_ && !hung_up_ ? in_fd_ : -1; }
  bool CarrierNeedsPolling() override { return modem_lines_; }

  const std::string& name() const { return name_; }

 private:
  LinePort(std::string name, std::string path, int in_fd, int out_fd);
  void MakeRaw(int fd);
  void FillInput();
  bool PeerGone();
  void WriteOut();

  std::string name_;
  std::string path_;  // empty for inherited descriptors
  int in_fd_, out_fd_;
  bool open_ = false;
  bool hung_up_ = false;
  bool modem_lines_ = false;  // TIOCMGET answers: carrier and ring are real
  bool raw_set_ = false;
  struct termios saved_ {};
  std::string in_;
  size_t in_pos_ = 0;
  std::string out_;
};

// The keyboard pseudo-port (FFh): it always answers and carries nothing; the
// local console is the whole session.
class KeyboardPseudoPort : public SerialPort {
 public:
  bool Init() override { return true; }
  void Deinit() override {}
  bool SetSpeed(unsigned) override { return true; }
  void Send(uint8_t) override {}
  int Receive() override { return -1; }
  unsigned Status() override { return kPortCarrier; }
};

// The device COM `com` uses when the configuration names none: /dev/ttyS<com-1>.
std::string DefaultPortDevice(int com);

// The port for a device setting: "fd:N", "stdio" or a device path; an empty
// setting means DefaultPortDevice(com). Nothing is opened until Init.
// Returns null for an "fd:" setting whose number is not a number.
std::unique_ptr<SerialPort> MakeSerialPort(int com, const std::string& device);

// True for the speeds a port can be set to (the FOSSIL speed table):
// 300, 600, 1200, 2400, 4800, 9600, 19200 and 38400.
bool IsPortSpeed(unsigned baud);

}  // namespace ktal
