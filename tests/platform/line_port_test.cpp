// The caller's line over a socket pair and a pseudo-terminal.
#include "platform/line_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/pty.h"

namespace ktal {
namespace {

// Polls up to tries times, 1 ms apart, and on each pass takes every byte Receive offers until it
// returns a negative value. It stops only once something has arrived and the pass index is past 5,
// so bytes that trail in a little later are still collected. If nothing comes, it returns an empty
// string after about tries milliseconds.
std::string ReceiveAll(SerialPort& port, int tries = 200) {
  std::string got;
  for (int i = 0; i < tries; ++i) {
    int b;
    while ((b = port.Receive()) >= 0) got += static_cast<char>(b);
    if (!got.empty() && i > 5) break;
    usleep(1000);
  }
  return got;
}

std::string ReadFd(int fd) {
  char buf[256];
  // One read of at most 256 bytes; an error or end of file gives an empty string instead of a
  // negative length.
  ssize_t n = read(fd, buf, sizeof buf);
  return std::string(buf, n > 0 ? n : 0);
}

// A connected socket pair: fds_[0] is handed to the port as "fd:N", and fds_[1] plays the remote
// caller.
class SocketLine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int ours() const { return fds_[0]; }
  int caller() const { return fds_[1]; }
  // Marks the caller end -1 so TearDown does not close it a second time.
  void HangUp() { close(fds_[1]), fds_[1] = -1; }
  int fds_[2];
};

TEST_F(SocketLine, BytesBothWays) {
  auto port = MakeSerialPort(1, "fd:" + std::to_string(ours()));
  ASSERT_TRUE(port);
  ASSERT_TRUE(port->Init());
  // Right after Init, only the carrier bit may be set among these three: no ring and no data
  // waiting.
  EXPECT_EQ(port->Status() & (kPortCarrier | kPortRing | kPortDataReady), unsigned{kPortCarrier});
  for (uint8_t b : {uint8_t{'H'}, uint8_t{0xB3}, uint8_t{'\r'}, uint8_t{'\n'}}) port->Send(b);
  port->Flush();
  EXPECT_EQ(ReadFd(caller()), "H\xB3\r\n");  // code page 437 bytes, unchanged
  // Bytes from the caller, 0xFF included, must arrive exactly as sent.
  ASSERT_EQ(write(caller(), "\x1B[A\xFF", 4), 4);
  // Gives the socket time to deliver before Status is asked about data.
  usleep(10000);
  EXPECT_TRUE(port->Status() & kPortDataReady);
  EXPECT_EQ(ReceiveAll(*port), "\x1B[A\xFF");
  // Once the input is drained, Receive gives -1 and the data-ready bit clears.
  EXPECT_EQ(port->Receive(), -1);
  EXPECT_FALSE(port->Status() & kPortDataReady);
}

TEST_F(SocketLine, InheritedLineIsNotPassedOnToCommands) {
  // The descriptor starts without close-on-exec, so the check after Init shows that Init sets it.
  ASSERT_EQ(fcntl(ours(), F_GETFD) & FD_CLOEXEC, 0);
  auto port = MakeSerialPort(1, "fd:" + std::to_string(ours()));
  ASSERT_TRUE(port && port->Init());
  EXPECT_NE(fcntl(ours(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(SocketLine, CarrierLostWhenTheCallerHangsUp) {
  auto port = MakeSerialPort(1, "fd:" + std::to_string(ours()));
  ASSERT_TRUE(port->Init());
  EXPECT_TRUE(port->Status() & kPortCarrier);
  HangUp();
  // Carrier follows the peer: closing the caller end drops it at the next Status.
  EXPECT_FALSE(port->Status() & kPortCarrier);
  // Writing to the gone caller neither kills the program nor blocks.
  for (int i = 0; i < 10000; ++i) port->Send('x');
  port->Flush();
  EXPECT_FALSE(port->Status() & kPortCarrier);
  EXPECT_EQ(port->Receive(), -1);
}

TEST_F(SocketLine, SpeedsOfTheFossilTable) {
  auto port = MakeSerialPort(1, "fd:" + std::to_string(ours()));
  ASSERT_TRUE(port->Init());
  // These eight speeds are accepted. 0, 110, 14400 and the speeds above 38400 are refused.
  for (unsigned baud : {300u, 600u, 1200u, 2400u, 4800u, 9600u, 19200u, 38400u}) {
    EXPECT_TRUE(port->SetSpeed(baud)) << baud;
  }
  for (unsigned baud : {0u, 110u, 14400u, 57600u, 115200u}) EXPECT_FALSE(port->SetSpeed(baud)) << baud;
}

TEST(LinePort, PseudoTerminalDevice) {
  test::PtyPair pty;
  char name[64];
  // The port opens the slave side by its device name, as it would a serial device.
  ASSERT_EQ(ttyname_r(pty.slave(), name, sizeof name), 0);
  auto port = MakeSerialPort(2, name);
  ASSERT_TRUE(port->Init());
  EXPECT_TRUE(port->SetSpeed(2400));
  EXPECT_TRUE(port->Status() & kPortCarrier);
  EXPECT_FALSE(port->Status() & kPortRing);
  port->Send('\n');  // raw: no newline translation
  port->Send('A');
  port->Flush();
  EXPECT_EQ(pty.Read(), "\nA");
  pty.Send("\x1B[B");
  EXPECT_EQ(ReceiveAll(*port), "\x1B[B");
  pty.CloseSlave();  // only the port holds the slave now
  pty.CloseMaster();
  // With both pty ends closed by the test, carrier is reported lost.
  EXPECT_FALSE(port->Status() & kPortCarrier);
  port->Deinit();
}

TEST(LinePort, DeviceThatDoesNotExistDoesNotAnswer) {
  auto port = MakeSerialPort(3, "/nonexistent/ttyS9");
  EXPECT_FALSE(port->Init());
}

TEST(LinePort, InheritedDescriptorThatIsNotOpen) {
  // "fd:987" is well formed, so a port is made; only Init finds that the descriptor is not open.
  auto port = MakeSerialPort(1, "fd:987");
  ASSERT_TRUE(port);
  EXPECT_FALSE(port->Init());
}

TEST(MakeSerialPort, Settings) {
  // Port number n maps to /dev/ttyS(n-1).
  EXPECT_EQ(DefaultPortDevice(1), "/dev/ttyS0");
  EXPECT_EQ(DefaultPortDevice(16), "/dev/ttyS15");
  // An empty device name takes the default for the port number, so port 2 gives /dev/ttyS1.
  auto dflt = MakeSerialPort(2, "");
  ASSERT_TRUE(dflt);
  EXPECT_EQ(static_cast<LinePort&>(*dflt).name(), "/dev/ttyS1");
  auto stdio = MakeSerialPort(1, "stdio");
  EXPECT_EQ(static_cast<LinePort&>(*stdio).name(), "stdio");
  // An "fd:" name with no digits, with a non-digit, or with a number too large is refused when the
  // port is made.
  EXPECT_EQ(MakeSerialPort(1, "fd:"), nullptr);
  EXPECT_EQ(MakeSerialPort(1, "fd:x3"), nullptr);
  EXPECT_EQ(MakeSerialPort(1, "fd:99999999"), nullptr);
}

TEST(KeyboardPseudoPort, AlwaysAnswersAndCarriesNothing) {
  KeyboardPseudoPort port;
  EXPECT_TRUE(port.Init());
  port.Send('x');
  EXPECT_EQ(port.Receive(), -1);
  // The keyboard pseudo port reports carrier and nothing else, and the byte sent does not come
  // back through Receive.
  EXPECT_EQ(port.Status(), unsigned{kPortCarrier});
}

}  // namespace
}  // namespace ktal
