// Console input: the key code set, remote ANSI keys, macros, the ring watch,
// line input and the session watch, all on fake time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "console/console.h"
#include "support/fake_port.h"
#include "support/memory_terminal.h"
#include "support/test_console.h"

namespace ktal {
namespace {

using test::TestConsole;

// A remote session: FOSSIL driver, local and remote input and output.
struct RemoteConsole : TestConsole {
  // MakeRemote runs before a test queues any input, so every RemoteConsole starts as a remote
  // session with an empty port.
  RemoteConsole() { MakeRemote(); }
};

// Each case gets a fresh console so bytes left over from one sequence cannot reach the next. The
// checks require the whole sequence to be consumed and no bell to be sent, which is what separates
// a recognised sequence from the unknown-sequence path below.
TEST(KeyGet, RemoteAnsiCursorKeys) {
  const struct {
    const char* bytes;
    int key;
  } cases[] = {
      {"\x1B[A", key::kUp},   {"\x1B[B", key::kDown}, {"\x1B[C", key::kRight},
      {"\x1B[D", key::kLeft}, {"\x1B[H", key::kHome}, {"\x1B[K", key::kEnd},
      {"\x1B" "A", key::kUp},  // the [ may be missing
      {"\x1B\x1B", key::kEscape},
  };
  for (const auto& c : cases) {
    RemoteConsole t;
    t.port.QueueInput(c.bytes);
    // The escape byte does not print, so the failure message shows only the bytes after it.
    EXPECT_EQ(KeyGet(t.con), c.key) << c.bytes + 1;
    EXPECT_EQ(t.port.input_left(), 0u);
    EXPECT_EQ(t.port.sent().find('\a'), std::string::npos);
  }
}

// For "\x1B[Zq", the escape and "[Z" are swallowed together: one bell goes to the line and Escape
// is returned. The 'q' is not part of the sequence and comes back on the next read.
TEST(KeyGet, RemoteUnknownSequenceBeepsAndGivesEscape) {
  RemoteConsole t;
  t.port.QueueInput("\x1B[Zq");
  EXPECT_EQ(KeyGet(t.con), key::kEscape);
  EXPECT_EQ(t.port.sent(), "\a");
  EXPECT_EQ(KeyGet(t.con), 'q');
}

// With nothing after the escape, KeyGet returns only once its wait has run out, so the elapsed
// fake time must sit just past a quarter second.
TEST(KeyGet, RemoteEscapeAloneAfterAQuarterSecond) {
  RemoteConsole t;
  t.port.QueueInput("\x1B");
  int64_t start = t.clock.Hundredths();
  EXPECT_EQ(KeyGet(t.con), key::kEscape);
  int64_t waited = t.clock.Hundredths() - start;
  EXPECT_GE(waited, 26);
  EXPECT_LE(waited, 28);
}

// "[A" arrives 30 hundredths after the escape, after the wait has ended, so the escape is reported
// alone and the two bytes come back as ordinary keys. In the next test the same bytes arrive at 20
// hundredths, inside the wait, and become kDown.
TEST(KeyGet, RemoteSequenceArrivingTooLateIsNotACursorKey) {
  RemoteConsole t;
  t.port.QueueInput("\x1B");
  t.port.QueueInputAfter(30, "[A");
  EXPECT_EQ(KeyGet(t.con), key::kEscape);
  EXPECT_EQ(KeyGet(t.con), '[');
  EXPECT_EQ(KeyGet(t.con), 'A');
}

TEST(KeyGet, RemoteSequenceWithinTheWait) {
  RemoteConsole t;
  t.port.QueueInput("\x1B");
  t.port.QueueInputAfter(20, "[B");
  EXPECT_EQ(KeyGet(t.con), key::kDown);
}

// A local 27 is returned at once and the clock does not move.
TEST(KeyGet, LocalEscapeWaitsOnlyInRemoteSessions) {
  TestConsole local;
  local.term.Key(27);
  int64_t start = local.clock.Hundredths();
  EXPECT_EQ(KeyGet(local.con), 27);
  EXPECT_EQ(local.clock.Hundredths(), start);
}

// Each scan code is fed as an extended key. Codes outside the named set pass through as their own
// value: 59 is ';' in ASCII, and 68 and 133 come back as 68 and 133.
TEST(KeyGet, ScanCodesToTheKeyCodeSet) {
  const struct {
    int scan, key;
  } cases[] = {
      {15, key::kBackTab},  {71, key::kHome},       {72, key::kUp},         {73, key::kPgUp},
      {75, key::kLeft},     {77, key::kRight},      {79, key::kEnd},        {80, key::kDown},
      {81, key::kPgDn},     {82, key::kIns},        {83, key::kDel},        {115, key::kWordLeft},
      {116, key::kWordRight}, {117, key::kDelToEnd}, {119, key::kDelToStart},
      {59, ';'},  // F1 reaches screens as ';'
      {68, 68},   // F10
      {133, 133},
  };
  for (const auto& c : cases) {
    TestConsole t;
    t.term.Extended(c.scan);
    EXPECT_EQ(KeyGet(t.con), c.key) << "scan " << c.scan;
  }
}

// Local control characters come back unchanged because the key code set reuses these control
// values. The macro tests show the same thing from the other side, where {Up} parses to 5 and
// {Down} to 24.
TEST(KeyGet, ControlKeysAreTheKeyCodeSet) {
  TestConsole t;
  t.term.Type("\x05\x18\x13\x04\x12\x03\x17\x1A\x16\x07\x01\x06\x19\x14\x0F\x08\x09\x0D");
  for (int k : {5, 24, 19, 4, 18, 3, 23, 26, 22, 7, 1, 6, 25, 20, 15, 8, 9, 13}) {
    EXPECT_EQ(KeyGet(t.con), k);
  }
}

// KeyRaw changes two raw keys itself: Ctrl-K (11) becomes Escape (27) and DEL (127) becomes
// Backspace (8).
TEST(KeyRaw, CtrlKIsEscapeAndDelIsBackspace) {
  TestConsole t;
  t.term.Key(11);
  t.term.Key(127);
  EXPECT_EQ(KeyRaw(t.con), 27);
  EXPECT_EQ(KeyRaw(t.con), 8);
}

// An extended key reaches KeyRaw as two reads. The first returns 0 and leaves the scan code in
// pending_scan, and the second returns that scan code.
TEST(KeyRaw, ExtendedKeyArrivesInTwoReads) {
  TestConsole t;
  t.term.Extended(72);
  EXPECT_EQ(KeyRaw(t.con), 0);
  EXPECT_EQ(t.con.pending_scan, 72);
  EXPECT_EQ(KeyRaw(t.con), 72);
}

// Press, hold and release are queued for each button, and KeyRaw reports the click only after
// consuming all three. Buttons 1 and 3 (odd) give Enter and button 2 gives Escape. The button
// state is 0 again afterwards.
TEST(KeyRaw, MouseClicksAreEnterAndEscape) {
  for (int button : {1, 2, 3}) {
    TestConsole t;
    t.con.mouse_buttons = 2;
    t.term.QueueMouse(button, 5, 5);
    t.term.QueueMouse(button, 5, 5);  // still held
    t.term.QueueMouse(0, 5, 5);
    EXPECT_EQ(KeyRaw(t.con), (button & 1) ? 13 : 27) << "buttons " << button;
    EXPECT_EQ(t.term.Mouse().buttons, 0);
  }
}

// mouse_buttons is left unset here, so the pressed button is ignored and KeyRaw keeps waiting
// until 'x' arrives at 10 hundredths.
TEST(KeyRaw, NoMouseNoClicks) {
  TestConsole t;
  t.term.SetMouse(1);
  t.term.KeyAfter(10, 'x');
  EXPECT_EQ(KeyRaw(t.con), 'x');
}

// The wait moves the fake clock forward to the key's arrival time at 500 hundredths, and the upper
// bound lets it pass that time by no more than two hundredths.
TEST(KeyRaw, WaitingSleepsOnTheClock) {
  TestConsole t;
  t.term.KeyAfter(500, 'z');
  int64_t start = t.clock.Hundredths();
  EXPECT_EQ(KeyRaw(t.con), 'z');
  EXPECT_GE(t.clock.Hundredths() - start, 500);
  EXPECT_LE(t.clock.Hundredths() - start, 502);
}

// All 8 bytes of "Prompt: " must reach the terminal before KeyRaw starts waiting, or the prompt
// would stay unseen while the user is expected to answer it.
TEST(KeyRaw, FlushesOutputBeforeWaiting) {
  TestConsole t;
  ConPuts(t.con, "Prompt: ");
  t.term.Key('y');
  KeyRaw(t.con);
  EXPECT_EQ(t.term.flushed_size(), 8u);
}

// Once input has ended, KeyRaw returns Escape instead of blocking. When the session watch is
// armed, the same condition ends the session as kCarrierLost.
TEST(KeyRaw, EndedInputGivesEscapeOrEndsTheWatchedSession) {
  TestConsole t;
  t.term.Type("a");
  t.term.EndInput();
  EXPECT_EQ(KeyRaw(t.con), 'a');
  EXPECT_EQ(KeyRaw(t.con), 27);
  t.con.watch_armed = true;
  EXPECT_EQ(test::SessionEndOf([&] { KeyRaw(t.con); }), kCarrierLost);
}

// With nothing queued, KeyPoll gives -1, KeyReady gives false, and neither call moves the clock.
TEST(KeyPoll, NeverWaits) {
  TestConsole t;
  int64_t start = t.clock.Hundredths();
  EXPECT_EQ(KeyPoll(t.con), -1);
  EXPECT_FALSE(KeyReady(t.con));
  EXPECT_EQ(t.clock.Hundredths(), start);
}

// A key is queued on both sources before any poll, so the result shows which source the mode flags
// allowed to be read: only the port when kLocI is clear, and only the terminal when kRemI is
// clear.
TEST(KeyPoll, SourcesFollowTheInputFlags) {
  RemoteConsole t;
  t.term.Type("L");
  t.port.QueueInput("R");
  t.con.mode &= ~kLocI;
  EXPECT_EQ(KeyPoll(t.con), 'R');
  t.con.mode = (t.con.mode | kLocI) & ~kRemI;
  EXPECT_EQ(KeyPoll(t.con), 'L');
}

// Under kDrvDosAnsi the port is not read even with kRemI set. The queued 'R' stays in the port
// until the driver becomes kDrvFossil.
TEST(KeyPoll, RemoteInputIsReadOnlyWithTheFossilDriver) {
  RemoteConsole t;
  t.con.mode = (t.con.mode & ~kDriverMask) | kDrvDosAnsi;
  t.port.QueueInput("R");
  EXPECT_FALSE(KeyReady(t.con));
  EXPECT_EQ(KeyPoll(t.con), -1);
  t.con.mode = (t.con.mode & ~kDriverMask) | kDrvFossil;
  EXPECT_TRUE(KeyReady(t.con));
  EXPECT_EQ(KeyPoll(t.con), 'R');
}

// Macro keys are delivered before the 'z' typed earlier. playing stays true after 'a' and clears
// on the read that hands out the last byte.
TEST(MacroPlayback, KeysThenTheOtherSources) {
  TestConsole t;
  t.con.macro.play = {'a', 'b'};
  t.con.macro.playing = true;
  t.con.macro.mode = MacroState::kPlay;
  t.term.Type("z");
  EXPECT_TRUE(KeyReady(t.con));
  EXPECT_EQ(KeyGet(t.con), 'a');
  EXPECT_TRUE(t.con.macro.playing);
  EXPECT_EQ(KeyGet(t.con), 'b');  // the last byte is still delivered
  EXPECT_FALSE(t.con.macro.playing);
  EXPECT_EQ(KeyGet(t.con), 'z');
}

// 0xFD followed by 5 is a pause of 5 tenths, which is 50 hundredths of fake time. The pause is
// taken along with the next key and is never returned as a key of its own.
TEST(MacroPlayback, PauseMarkerWaitsTenthsOfASecond) {
  TestConsole t;
  t.con.macro.play = {'a', 0xFD, 5, 'b', 'c'};
  t.con.macro.playing = true;
  EXPECT_EQ(KeyGet(t.con), 'a');
  int64_t start = t.clock.Hundredths();
  EXPECT_EQ(KeyGet(t.con), 'b');
  EXPECT_EQ(t.clock.Hundredths() - start, 50);
  EXPECT_TRUE(t.con.macro.playing);
  EXPECT_EQ(KeyGet(t.con), 'c');
  EXPECT_FALSE(t.con.macro.playing);
}

// Two pauses of 5 tenths in a row add up to 100 hundredths before 'x'.
TEST(MacroPlayback, PausesInARowAreAllWaitedFor) {
  TestConsole t;
  t.con.macro.play = {'a', 0xFD, 5, 0xFD, 5, 'x'};
  t.con.macro.playing = true;
  EXPECT_EQ(KeyGet(t.con), 'a');
  int64_t start = t.clock.Hundredths();
  EXPECT_EQ(KeyGet(t.con), 'x');
  EXPECT_EQ(t.clock.Hundredths() - start, 100);
  EXPECT_FALSE(t.con.macro.playing);
}

// A pause at the very end of the macro ends playing, and the next read falls through to the
// terminal's 'k'.
TEST(MacroPlayback, PauseAtTheEndEndsPlaying) {
  TestConsole t;
  t.con.macro.play = {'a', 0xFD, 3};
  t.con.macro.playing = true;
  t.term.Type("k");
  EXPECT_EQ(KeyGet(t.con), 'a');
  EXPECT_EQ(KeyGet(t.con), 'k');
  EXPECT_FALSE(t.con.macro.playing);
}

// A 0 in the macro followed by a scan code plays as an extended key, so 0,72 gives kUp just as
// scan 72 does from the keyboard.
TEST(MacroPlayback, ExtendedKeyInTheMacro) {
  TestConsole t;
  t.con.macro.play = {0, 72, 'x'};
  t.con.macro.playing = true;
  EXPECT_EQ(KeyGet(t.con), key::kUp);
  EXPECT_EQ(KeyGet(t.con), 'x');
}

// Recording stores key codes, so the extended Up is kept as kUp and not as the pair 0,72. At 1024
// entries recording stops, but mode stays kRecord so the recording is still saved at exit.
TEST(MacroRecording, KeysAreRecordedUpTo1024) {
  TestConsole t;
  t.con.macro.mode = MacroState::kRecord;
  t.con.macro.recording = true;
  t.term.Extended(72);
  t.term.Type("ab");
  EXPECT_EQ(KeyGet(t.con), key::kUp);
  KeyGet(t.con);
  KeyGet(t.con);
  EXPECT_EQ(t.con.macro.recorded, (std::vector<int>{key::kUp, 'a', 'b'}));
  for (int i = 0; i < 1100; ++i) t.term.Key('x');
  for (int i = 0; i < 1100; ++i) KeyGet(t.con);
  EXPECT_EQ(t.con.macro.recorded.size(), 1024u);
  EXPECT_FALSE(t.con.macro.recording);
  EXPECT_EQ(t.con.macro.mode, MacroState::kRecord);  // still saved at the end
}

// KeyWait skips keys outside the allowed set without returning them ('x', 'q' and Escape are all
// consumed) and upper-cases letters, so 'n' matches "YN". An empty set accepts any key. Extended
// keys come back as key codes, and Escape is accepted once it is listed.
TEST(KeyWait, UpperCasesAndAcceptsOnlyTheAllowedKeys) {
  TestConsole t;
  t.term.Type("xq\x1Bn");
  EXPECT_EQ(KeyWait(t.con, "YN"), 'N');
  EXPECT_EQ(t.term.keys_left(), 0u);
  t.term.Type("q");
  EXPECT_EQ(KeyWait(t.con, ""), 'Q');
  t.term.Extended(72);
  EXPECT_EQ(KeyWait(t.con, ""), key::kUp);
  t.term.Type("\x1B");
  EXPECT_EQ(KeyWait(t.con, "\x1BQ"), 27);
}

// With ring_mode 1, each rise of the ring line gives one bell, not one per poll. The two rings (10
// to 60 and 300 to 350) give exactly two bells before 'y' arrives at 500.
TEST(KeyWait, OneBeepPerRing) {
  TestConsole t;
  test::FakePort ring(&t.clock);
  t.con.ring_mode = 1;
  t.con.ring_port = &ring;
  ring.After(10, [&] { ring.set_ring(true); });
  ring.After(60, [&] { ring.set_ring(false); });
  ring.After(300, [&] { ring.set_ring(true); });
  ring.After(350, [&] { ring.set_ring(false); });
  t.term.KeyAfter(500, 'y');
  EXPECT_EQ(KeyWait(t.con, "YN"), 'Y');
  EXPECT_EQ(std::count(t.term.output().begin(), t.term.output().end(), '\a'), 2);
}

// ring_mode is left unset, so a ring line held high writes nothing at all.
TEST(KeyWait, NoRingWatchNoBeep) {
  TestConsole t;
  test::FakePort ring(&t.clock);
  ring.set_ring(true);
  t.con.ring_port = &ring;  // ring watch off
  t.term.KeyAfter(100, 'y');
  KeyWait(t.con, "");
  EXPECT_EQ(t.term.output(), "");
}

// --- the wait for a key ---------------------------------------------------

// What the wait for a key asked the clock for: the descriptors it blocked
// on and for how long (-1: no limit). A key arrives at the first wait.
class WaitRecordingClock : public FakeClock {
 public:
  // Each request is recorded before on_wait runs, so a key created by on_wait answers the very
  // wait that was recorded. The actual waiting is then left to FakeClock.
  void WaitForInput(const std::vector<int>& fds, int hundredths) override {
    waits.push_back({fds, hundredths});
    if (on_wait) on_wait();
    FakeClock::WaitForInput(fds, hundredths);
  }
  struct Wait {
    std::vector<int> fds;
    int hundredths;
  };
  std::vector<Wait> waits;
  // on_wait is empty unless a test sets it, and it runs inside every wait.
  std::function<void()> on_wait;
};

// A terminal and a caller's line that have descriptors to block on.
class BlockingTerminal : public test::MemoryTerminal {
 public:
  using MemoryTerminal::MemoryTerminal;
  // Descriptor 40 (terminal) and 41 (line) let the expected lists show which inputs a wait
  // covered.
  int InputFd() override { return 40; }
};
class BlockingPort : public test::FakePort {
 public:
  using FakePort::FakePort;
  int InputFd() override { return 41; }
  // A line with modem_lines reports that its carrier must be polled, which limits the wait to 100
  // hundredths. A line without them lets the wait run with no limit.
  bool CarrierNeedsPolling() override { return modem_lines; }
  bool modem_lines = false;
};

// The wait blocks on the terminal and the caller's line until the next
// moment the session watch is due, instead of waking every hundredth; only
// the ring line and a serial line's carrier are looked at now and then.
TEST(KeyWait, BlocksOnTheTerminalTheLineAndTheNextDeadline) {
  // Worked numbers for the table: with a 300 s deadline, armed and not warned, the two-minute
  // warning is due 180 s from now, giving 18000. When already warned with 60 s left, the next
  // event is the end one second past the deadline, 61 s, giving 6100. The ring watch limits the
  // wait to 10, and a terminal with no descriptor gives an empty list and 1.
  struct Case {
    const char* what;
    bool remote, modem_lines, ring, armed;
    int deadline_in;  // seconds from now, 0 = none
    bool warned;
    bool terminal_fd;
    std::vector<int> fds;
    int hundredths;
  } cases[] = {
      {"local, no deadline", false, false, false, false, 0, false, true, {40}, -1},
      {"remote socket", true, false, false, true, 0, false, true, {40, 41}, -1},
      {"remote serial line", true, true, false, true, 0, false, true, {40, 41}, 100},
      {"deadline in 5 minutes", false, false, false, true, 300, false, true, {40}, 18000},
      {"warned, deadline in 60 s", false, false, false, true, 60, true, true, {40}, 6100},
      {"deadline not watched", false, false, false, false, 300, false, true, {40}, -1},
      {"ring watch", false, false, true, false, 0, false, true, {40}, 10},
      {"terminal without descriptor", false, false, false, false, 0, false, false, {}, 1},
  };
  for (const Case& c : cases) {
    WaitRecordingClock clock;
    BlockingTerminal blocking(&clock);
    test::MemoryTerminal plain(&clock);
    // The plain MemoryTerminal is used for the case that expects no terminal descriptor at all.
    test::MemoryTerminal& term = c.terminal_fd ? blocking : plain;
    BlockingPort line(&clock), ring(&clock);
    Console con(term, clock);
    // The default session is local only. Descriptor 41 appears only in the remote cases, where the
    // line is attached and kRemI is set.
    con.mode = kDrvDosAnsi | kLocI | kLocO;
    if (c.remote) {
      line.Init();
      line.modem_lines = c.modem_lines;
      con.port = &line;
      con.mode = kDrvFossil | kLocI | kLocO | kRemI | kRemO;
    }
    con.watch_armed = c.armed;
    if (c.deadline_in) con.deadline = clock.NowSeconds() + c.deadline_in;
    con.warned = c.warned;
    if (c.ring) {
      con.ring_mode = 1;
      con.ring_port = &ring;
    }
    // A key typed during the first wait makes KeyWait return after exactly one wait, which the
    // size check below depends on.
    clock.on_wait = [&] { term.Type("k"); };
    EXPECT_EQ(KeyWait(con, ""), 'K') << c.what;
    // ASSERT leaves the whole test if the count is wrong, so waits[0] is never read when no wait
    // was recorded.
    ASSERT_EQ(clock.waits.size(), 1u) << c.what;
    EXPECT_EQ(clock.waits[0].fds, c.fds) << c.what;
    EXPECT_EQ(clock.waits[0].hundredths, c.hundredths) << c.what;
  }
}

// LineInput on a remote console: the keys typed (0 followed by a scan code
// is an extended key), the buffer size, echo and fill characters, and what
// the caller's line received.
struct LineInputCase {
  // name labels the case in failure messages.
  const char* name;
  std::string keys;
  int size;
  char echo, fill;
  // result is the length of the text entered, or -27 when Escape ends input.
  int result;
  const char* text;
  // sent is every byte that reached the caller's line, including fill, backspaces and bells.
  std::string sent;
};
// The last case needs an explicit length of 4 because of its embedded NUL. There 0 then 0x48 is an
// extended key that only beeps, and the line feed ends input like Enter. With size 17, at most 16
// characters fit beside the terminator, so the 17th key beeps, and each accepted character is
// echoed as '*'.
const LineInputCase kLineInputCases[] = {
    {"size 17 takes 16 and beeps on the 17th", "abcdefghijklmnopq\r", 17, '*', 0, 16,
     "abcdefghijklmnop", std::string(16, '*') + "\a"},
    {"Escape gives -27 and an empty buffer", "abc\x1B", 17, 0, 0, -27, "", "abc\b\b\b"},
    {"Backspace edits and beeps when empty", "\bab\bc\r", 8, 0, 0, 2, "ac", "\aab\bc"},
    {"fill character", "ab\bc\r", 5, 0, '.', 2, "ac", "....\b\b\b\bab\b.\bc   "},
    {"fill character and Escape", "ab\x1B", 4, 0, '_', -27, "", "___\b\b\bab\b\b    "},
    {"line feed ends, other keys beep", std::string("a\0\x48\n", 4), 4, 0, 0, 1, "a", "a\a"},
};

// A 0 in keys marks the next byte as a scan code, and ++k skips over that byte.
TEST(LineInput, Cases) {
  for (const LineInputCase& c : kLineInputCases) {
    TestConsole t;
    t.MakeRemote();
    for (size_t k = 0; k < c.keys.size(); ++k) {
      if (c.keys[k] == 0) {
        t.term.Extended(static_cast<unsigned char>(c.keys[++k]));
      } else {
        t.term.Key(static_cast<unsigned char>(c.keys[k]));
      }
    }
    // The buffer is pre-filled with 'z', so EXPECT_STREQ fails unless LineInput wrote a
    // terminator.
    std::vector<char> buf(c.size, 'z');
    EXPECT_EQ(LineInput(t.con, buf.data(), c.size, c.echo, c.fill), c.result) << c.name;
    EXPECT_STREQ(buf.data(), c.text) << c.name;
    EXPECT_EQ(t.port.sent(), c.sent) << c.name;
  }
}

// Fill characters and the spaces that end the line leave only "ac" on the remote screen's row.
TEST(LineInput, FillCharacterLeavesOnlyTheTextOnScreen) {
  TestConsole t;
  t.MakeRemote();
  t.term.Type("ab\bc\r");
  char buf[5];
  EXPECT_EQ(LineInput(t.con, buf, 5, 0, '.'), 2);
  EXPECT_EQ(t.RemoteScreen().Row(1), "ac");
}

// Delay flushes pending output before waiting and advances exactly its count. Delay(0) returns
// without any time passing.
TEST(Delay, WaitsOnTheClock) {
  TestConsole t;
  ConPuts(t.con, "x");
  int64_t start = t.clock.Hundredths();
  Delay(t.con, 37);
  EXPECT_EQ(t.clock.Hundredths() - start, 37);
  EXPECT_EQ(t.term.flushed_size(), 1u);  // what was written shows during the wait
  Delay(t.con, 0);
  EXPECT_EQ(t.clock.Hundredths() - start, 37);
}

// The start is 8'639'950 hundredths after midnight, which is 86400 × 100 − 50. Slot 16 and a read
// of slot -1 are both refused with -1. Slot 3, read 120 hundredths later across midnight, gives
// 120 and not a negative number. Slot 0 is timed on its own, so it reads 7 while slot 3 reads 127.
TEST(Stopwatch, SlotsAndMidnight) {
  // 23:59:59.50 on the fake clock (its days start at midnight UTC).
  FakeClock clock(86400LL * 20000 - 1);
  clock.Advance(50);
  test::MemoryTerminal term(&clock);
  Console con(term, clock);
  EXPECT_EQ(StopwatchStart(con, 16), -1);
  EXPECT_EQ(StopwatchRead(con, -1), -1);
  EXPECT_EQ(StopwatchStart(con, 3), 8'639'950);
  clock.Advance(120);  // past midnight
  EXPECT_EQ(StopwatchRead(con, 3), 120);
  StopwatchStart(con, 0);
  clock.Advance(7);
  EXPECT_EQ(StopwatchRead(con, 0), 7);
  EXPECT_EQ(StopwatchRead(con, 3), 127);
}

// Before watch_armed is set, a lost carrier is ignored. Once it is set, even the non-waiting
// KeyReady ends the session.
TEST(SessionWatch, CarrierLossWithRemoteInput) {
  RemoteConsole t;
  t.port.HangUp();
  EXPECT_NO_THROW(SessionWatch(t.con));  // not armed
  t.con.watch_armed = true;
  EXPECT_EQ(test::SessionEndOf([&] { KeyReady(t.con); }), kCarrierLost);
}

// The hangup happens at 500 while KeyGet is waiting, and the watch inside the wait ends the
// session instead of leaving it blocked.
TEST(SessionWatch, CarrierLossEndsAWaitingPrompt) {
  RemoteConsole t;
  t.con.watch_armed = true;
  t.port.After(500, [&] { t.port.HangUp(); });
  EXPECT_EQ(test::SessionEndOf([&] { KeyGet(t.con); }), kCarrierLost);
}

// A deadline 30 s away is already inside the two-minute window, so the first poll shows the
// warning for two seconds and then erases it. It restores the caller's colour, ConColor(14,1)
// stored as attr 0x1E (1 × 16 + 14), and the cursor from ConGoto(5,10), stored zero-based as row 4
// and column 9.
TEST(SessionWatch, TwoMinuteWarningThenTimeLimit) {
  TestConsole t;
  t.con.watch_armed = true;
  t.con.deadline = t.clock.NowSeconds() + 30;
  ConColor(t.con, 14, 1);
  ConGoto(t.con, 5, 10);
  t.term.TakeOutput();
  int64_t start = t.clock.Hundredths();
  EXPECT_FALSE(KeyReady(t.con));
  EXPECT_TRUE(t.con.warned);
  EXPECT_EQ(t.clock.Hundredths() - start, 200);  // shown for two seconds
  EXPECT_EQ(t.term.TakeOutput(),
            "\033[24;75H\033[0;37;40;1;5m2 Min\a\b\b\b\b\b     \b\b\b\b\b"
            "\033[0;33;44;1m\033[5;10H");
  EXPECT_EQ(t.con.attr, 0x1E);
  EXPECT_EQ(t.con.row, 4);
  EXPECT_EQ(t.con.col, 9);
  EXPECT_EQ(t.LocalScreen().Text(24, 75, 5), "     ");
  EXPECT_EQ(t.LocalScreen().Bells(), 1);
  // Later polls do not show it again.
  KeyReady(t.con);
  EXPECT_EQ(t.term.TakeOutput(), "");
  // One second after the deadline the session ends.
  EXPECT_EQ(test::SessionEndOf([&] { KeyGet(t.con); }), kTimeLimit);
  // KeyGet keeps waiting until exactly one second past the deadline.
  EXPECT_EQ(t.clock.NowSeconds(), t.con.deadline + 1);
}

// Only the output before the first backspace is fed to the screen, so it shows the warning as it
// stands during the two seconds.
TEST(SessionWatch, WarningIsSeenAtTheRightPlaceAndColour) {
  TestConsole t;
  t.con.watch_armed = true;
  t.con.deadline = t.clock.NowSeconds() + 100;
  KeyReady(t.con);
  // The screen as it stands during the two seconds, before the erase.
  const std::string& out = t.term.output();
  test::Screen screen;
  screen.FeedCp437(out.substr(0, out.find('\b')));
  EXPECT_EQ(screen.Text(24, 75, 5), "2 Min");
  EXPECT_EQ(screen.Foreground(24, 75), 15);
  EXPECT_EQ(screen.Background(24, 75), 0);
  EXPECT_TRUE(screen.Blink(24, 75));
}

// The boundary is inclusive: 121 s left gives no warning and 120 s does. The session goes on at
// the deadline itself and ends one second later.
TEST(SessionWatch, WarningFromTwoMinutesBeforeTheDeadline) {
  TestConsole t;
  t.con.watch_armed = true;
  t.con.deadline = t.clock.NowSeconds() + 121;
  EXPECT_FALSE(KeyReady(t.con));
  EXPECT_FALSE(t.con.warned);  // 121 seconds left: not yet
  EXPECT_EQ(t.term.output(), "");
  t.clock.AdvanceSeconds(1);
  KeyReady(t.con);
  EXPECT_TRUE(t.con.warned);  // 120 seconds left
  // At the deadline itself the session goes on; a second later it ends.
  t.clock.AdvanceSeconds(t.con.deadline - t.clock.NowSeconds());
  EXPECT_NO_THROW(KeyReady(t.con));
  t.clock.AdvanceSeconds(1);
  EXPECT_EQ(test::SessionEndOf([&] { KeyReady(t.con); }), kTimeLimit);
}

// With no deadline set, even 100000 s of fake time brings no warning and no end.
TEST(SessionWatch, NoDeadlineNoWarning) {
  TestConsole t;
  t.con.watch_armed = true;
  t.clock.AdvanceSeconds(100000);
  EXPECT_FALSE(KeyReady(t.con));
  EXPECT_FALSE(t.con.warned);
}

// The bytes come from a fixed formula, so every run feeds the same input. The loop cap stops the
// test even if KeyGet ever stopped consuming, and the final check requires every byte to have been
// read.
TEST(RemoteGarbage, IsReadAsKeysAndNeverHangs) {
  RemoteConsole t;
  std::string junk;
  for (int i = 0; i < 3000; ++i) {
    int b = (i * 7919 + 13) & 0xFF;
    if (b == 0) b = 'x';  // a NUL waits for its scan code
    junk += static_cast<char>(b);
  }
  // "zz" gives an escape sequence left open at the end of the junk something to finish on.
  junk += "zz";
  t.port.QueueInput(junk);
  int keys = 0;
  while (t.port.input_left() > 0 && keys < 10000) {
    KeyGet(t.con);
    ++keys;
  }
  EXPECT_EQ(t.port.input_left(), 0u);
}

}  // namespace
}  // namespace ktal
