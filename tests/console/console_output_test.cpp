// The console's output: the byte stream of every operation, the tracked
// cursor, and what the operator and the caller see.
#include <gtest/gtest.h>

#include "console/console.h"
#include "support/test_console.h"

namespace ktal {
namespace {

using test::TestConsole;

// From column c a tab sends 8 - c % 8 spaces: 1 gives 7 and 8 gives 8. From 79, one space reaches
// 80; from 80, eight more are sent, though the tracked column stays capped at 80.
TEST(ConPutc, TabExpandsToTheNextMultipleOfEight) {
  struct Case {
    int start_col;
    int spaces;
  } cases[] = {{0, 8}, {1, 7}, {7, 1}, {8, 8}, {79, 1}, {80, 8}};
  for (const auto& c : cases) {
    TestConsole t;
    t.MakeRemote();
    t.con.col = c.start_col;
    ConPutc(t.con, '\t');
    EXPECT_EQ(t.port.sent(), std::string(c.spaces, ' ')) << "from column " << c.start_col;
    EXPECT_EQ(t.con.col, std::min(80, c.start_col + c.spaces));
  }
}

TEST(ConPutc, LetterTabLetterGivesSevenSpaces) {
  TestConsole t;
  t.MakeRemote();
  ConPuts(t.con, "a\tb");
  EXPECT_EQ(t.port.sent(), "a       b");
  EXPECT_EQ(t.term.output(), "a       b");
  EXPECT_EQ(t.LocalScreen().Row(1), "a       b");
}

TEST(ConPutc, LineFeedIsPrecededByCarriageReturn) {
  TestConsole t;
  t.MakeRemote();
  ConPuts(t.con, "ab\ncd\r\n");
  // Every \n gets a \r in front, even one that already follows a \r, so "cd\r\n" goes out as
  // cd\r\r\n.
  EXPECT_EQ(t.port.sent(), "ab\r\ncd\r\r\n");
  EXPECT_EQ(t.con.row, 2);
  EXPECT_EQ(t.con.col, 0);
  EXPECT_EQ(t.RemoteScreen().Row(1), "ab");
  EXPECT_EQ(t.RemoteScreen().Row(2), "cd");
}

TEST(ConPutc, TrackedCursorLimits) {
  TestConsole t;
  // Rows are tracked from 0, so 30 line feeds stop at 23.
  for (int i = 0; i < 30; ++i) ConPutc(t.con, '\n');
  EXPECT_EQ(t.con.row, 23);  // stops at the 24th line
  ConPutc(t.con, '\b');
  EXPECT_EQ(t.con.col, 0);  // not below 0
  // The column is capped at 80 even when 90 characters are written.
  ConRepeat(t.con, 'x', 90);
  EXPECT_EQ(t.con.col, 80);  // at most 80
  ConPutc(t.con, '\a');
  EXPECT_EQ(t.con.col, 80);
  t.con.col = 5;
  ConPutc(t.con, '\a');
  EXPECT_EQ(t.con.col, 5);  // BEL does not move
  ConPutc(t.con, '\b');
  EXPECT_EQ(t.con.col, 4);
  ConPutc(t.con, '\r');
  EXPECT_EQ(t.con.col, 0);
}

TEST(ConPutc, EscapeSequenceDoesNotMoveTheTrackedColumn) {
  TestConsole t;
  t.con.col = 10;
  // While a sequence passes, the column does not move, and in_escape is back to false once its
  // final letter has gone.
  ConPuts(t.con, "\033[K");
  EXPECT_EQ(t.con.col, 10);
  EXPECT_FALSE(t.con.in_escape);
  ConPuts(t.con, "\033[0;37;40m");
  EXPECT_EQ(t.con.col, 10);
  ConPutc(t.con, 'x');
  EXPECT_EQ(t.con.col, 11);
}

TEST(ConPutc, AsciiSymbolsTranslateShownCharacters) {
  TestConsole t;
  t.MakeRemote();
  t.con.ascii_symbols = true;
  // Each byte is looked up in the translation table: 0xB3 and 0x10 are replaced, 'A' passes
  // unchanged, and 0x82 becomes a plain e.
  ConPutc(t.con, 0xB3);
  ConPutc(t.con, 'A');
  ConPutc(t.con, 0x82);  // é loses its accent
  ConPutc(t.con, 0x10);
  EXPECT_EQ(t.port.sent(), "|Ae>");
  EXPECT_EQ(t.term.output(), "|Ae>");
}

TEST(ConPutc, AsciiSymbolsNeverTranslateEscapeSequences) {
  // The default table turns ESC into '~'; an escape sequence must still arrive whole.
  TestConsole t;
  t.MakeRemote();
  t.con.ascii_symbols = true;
  // The colour and position sequences go out untranslated, while the box byte 0xC4 after them is
  // replaced.
  ConColor(t.con, 14, 1);
  ConGoto(t.con, 3, 4);
  ConPutc(t.con, 0xC4);
  EXPECT_EQ(t.port.sent(), "\033[0;33;44;1m\033[3;4H-");
  EXPECT_EQ(t.RemoteScreen().Text(3, 4, 1), "-");
  EXPECT_EQ(t.RemoteScreen().Foreground(3, 4), 14);
  EXPECT_EQ(t.RemoteScreen().Background(3, 4), 1);
}

TEST(ConPutc, IbmSymbolsSendCp437Bytes) {
  TestConsole t;
  t.MakeRemote();
  // Without ascii_symbols the CP437 bytes go out raw, and both screens decode them as box drawing.
  ConPuts(t.con, "\xDA\xC4\xBF");
  EXPECT_EQ(t.port.sent(), "\xDA\xC4\xBF");
  EXPECT_EQ(t.RemoteScreen().Text(1, 1, 3), "┌─┐");
  EXPECT_EQ(t.LocalScreen().Text(1, 1, 3), "┌─┐");
}

TEST(ResetTranslation, DefaultTable) {
  TestConsole t;
  struct Case {
    int from, to;
  } cases[] = {{0x00, 0x7E}, {0x07, 0},    {0x08, 0},    {0x09, 0},    {0x0A, 0},
               {0x0B, 0x7E}, {0x0C, 0},    {0x0D, 0},    {0x10, 0x3E}, {0x11, 0x3C},
               {0x1B, 0x7E}, {0x41, 0},    {0x7E, 0},    {0x7F, 0x7E}, {0x80, 0x43},
               {0x9C, 0x4C}, {0xA8, 0x3F}, {0xB3, 0x7C}, {0xC4, 0x2D}, {0xC5, 0x2B},
               {0xD9, 0x27}, {0xDA, 0x2E}, {0xE1, 0x62}, {0xF9, 0x2E}, {0xFE, 0x6F},
               {0xFF, 0x7E}};
  // A zero entry means the byte is sent unchanged, so all printable ASCII passes through. A
  // nonzero entry is the byte sent instead.
  for (const auto& c : cases) EXPECT_EQ(t.con.xlt[c.from], c.to) << "entry " << c.from;
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(t.con.xlt[c], 0) << "entry " << c;
}

// The attribute is bg * 16 + fg, so 14 on 1 is 0x1E. A foreground of 16 and up adds blink, giving
// 0x8F for 31 with ;5 in the sequence; 8 and up adds ;1. ANSI numbers colours in another order, so
// PC 4 becomes 31 and PC 1 becomes 34 or 44.
TEST(ConColor, AnsiSequenceAndAttribute) {
  struct Case {
    int fg, bg;
    const char* sequence;
    int attr;
  } cases[] = {
      {14, 1, "\033[0;33;44;1m", 0x1E},
      {31, 0, "\033[0;37;40;1;5m", 0x8F},
      {7, 0, "\033[0;37;40m", 0x07},
      {4, 2, "\033[0;31;42m", 0x24},
      {1, 4, "\033[0;34;41m", 0x41},
      {3, 7, "\033[0;36;47m", 0x73},
      {0, 15, "\033[0;30;47m", 0xF0},  // background 8 bit: blink bit, colour 7
  };
  for (const auto& c : cases) {
    TestConsole t;
    t.MakeRemote();
    ConColor(t.con, c.fg, c.bg);
    EXPECT_EQ(t.port.sent(), c.sequence) << c.fg << " on " << c.bg;
    EXPECT_EQ(t.term.output(), c.sequence);
    EXPECT_EQ(t.con.attr, c.attr) << c.fg << " on " << c.bg;
    // Setting a colour never moves the tracked column.
    EXPECT_EQ(t.con.col, 0);
  }
}

TEST(ConColor, RenderedColours) {
  TestConsole t;
  t.MakeRemote();
  ConColor(t.con, 14, 1);
  ConPuts(t.con, "Y");
  ConColor(t.con, 31, 0);
  ConPuts(t.con, "W");
  for (const auto* s : {&t.LocalScreen(), &t.RemoteScreen()}) {
    EXPECT_EQ(s->Foreground(1, 1), 14);
    EXPECT_EQ(s->Background(1, 1), 1);
    EXPECT_EQ(s->Attribute(1, 1), 0x1E);
    EXPECT_EQ(s->Attribute(1, 2), 0x8F);
    // Both screens render the same attribute, including the blink bit of 0x8F.
    EXPECT_TRUE(s->Blink(1, 2));
  }
}

TEST(ConColor, PcVideoDriversWriteNothingRemote) {
  for (int driver : {kDrvIbmVram, kDrvIbmBios}) {
    TestConsole t;
    t.MakeRemote();
    // Only the driver bits are swapped, keeping the remote and local flags that MakeRemote set.
    t.con.mode = (t.con.mode & ~kDriverMask) | driver;
    ConColor(t.con, 14, 1);
    EXPECT_EQ(t.port.sent(), "");
    EXPECT_EQ(t.con.attr, 0x1E);
    ConPutc(t.con, 'x');
    EXPECT_EQ(t.port.sent(), "x");
    // The local terminal still shows the colour.
    EXPECT_EQ(t.LocalScreen().Attribute(1, 1), 0x1E) << "driver " << driver;
  }
}

TEST(ConGoto, AnsiSequenceAndTrackedCursor) {
  TestConsole t;
  t.MakeRemote();
  ConGoto(t.con, 24, 75);
  EXPECT_EQ(t.port.sent(), "\033[24;75H");
  EXPECT_EQ(t.con.row, 23);
  EXPECT_EQ(t.con.col, 74);
  ConPuts(t.con, "2 Min");
  EXPECT_EQ(t.RemoteScreen().Text(24, 75, 5), "2 Min");
  EXPECT_EQ(t.LocalScreen().Text(24, 75, 5), "2 Min");
}

TEST(ConClear, AnsiStream) {
  TestConsole t;
  t.MakeRemote();
  ConPuts(t.con, "junk");
  t.port.TakeSent();
  ConColor(t.con, 7, 1);
  t.port.TakeSent();
  ConClear(t.con);
  // A clear sends form feed, erase display and home twice, and resets the tracked cursor to 0, 0.
  EXPECT_EQ(t.port.TakeSent(), "\f\033[2J\033[1;1H\033[1;1H");
  EXPECT_EQ(t.con.row, 0);
  EXPECT_EQ(t.con.col, 0);
  const auto& screen = t.RemoteScreen();
  EXPECT_EQ(screen.Dump(), "");
  EXPECT_EQ(screen.Background(10, 10), 1);  // cleared in the current colour
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorCol(), 1);
}

TEST(ConClearEol, AnsiStreamKeepsTheColumn) {
  TestConsole t;
  t.MakeRemote();
  ConPuts(t.con, "abcdef");
  // ConGoto takes a 1-based row and column, while the tracked cursor is 0-based: (1, 3) leaves col
  // at 2, and (24, 75) below gives 23 and 74.
  ConGoto(t.con, 1, 3);
  t.port.TakeSent();
  ConClearEol(t.con);
  EXPECT_EQ(t.port.TakeSent(), "\033[K");
  EXPECT_EQ(t.con.col, 2);
  EXPECT_EQ(t.RemoteScreen().Row(1), "ab");
}

// The PC video drivers on the local terminal: the screen looks as it would.
class PcVideoDriver : public ::testing::TestWithParam<int> {};

TEST_P(PcVideoDriver, LocalScreenShowsTextColourAndPosition) {
  TestConsole t;
  t.MakeRemote();
  t.con.mode = (t.con.mode & ~kDriverMask) | GetParam();
  ConColor(t.con, 7, 1);
  ConClear(t.con);
  ConGoto(t.con, 5, 10);
  ConColor(t.con, 14, 0);
  ConPuts(t.con, "Hello\n");
  ConPuts(t.con, "ab");
  ConGoto(t.con, 5, 12);
  ConClearEol(t.con);
  const auto& s = t.LocalScreen();
  // Hello went to row 5 from column 10. Going back to column 12 and clearing to the end leaves
  // only He.
  EXPECT_EQ(s.Row(5), "         He");
  EXPECT_EQ(s.Foreground(5, 10), 14);
  EXPECT_EQ(s.Background(1, 1), 1);  // cleared in 7 on 1
  EXPECT_EQ(s.Row(6).substr(0, 2), GetParam() == kDrvIbmVram ? "ab" : "ab");
  EXPECT_EQ(s.CursorRow(), 5);
  EXPECT_EQ(s.CursorCol(), 12);
  // The caller gets only the text: no positioning or colour from these drivers.
  EXPECT_EQ(t.port.sent(), "Hello\r\nab");
}

TEST_P(PcVideoDriver, NoLocalOutputWithoutLocO) {
  TestConsole t;
  // Only driver bits are set, with no output or input flags, so nothing reaches the local
  // terminal.
  t.con.mode = GetParam();  // no LocO
  ConColor(t.con, 14, 0);
  ConClear(t.con);
  ConGoto(t.con, 5, 10);
  ConPuts(t.con, "x");
  EXPECT_EQ(t.term.output(), "");
}

INSTANTIATE_TEST_SUITE_P(Drivers, PcVideoDriver, ::testing::Values(kDrvIbmVram, kDrvIbmBios));

TEST(IbmVram, NeverScrollsAndOverwritesTheLastLine) {
  TestConsole t;
  t.con.mode = kDrvIbmVram | kLocO;
  ConClear(t.con);
  for (int i = 0; i < 30; ++i) ConPrintf(t.con, "line %d\n", i);
  const auto& s = t.LocalScreen();
  EXPECT_EQ(s.Row(1), "line 0");
  EXPECT_EQ(s.Row(23), "line 22");
  EXPECT_EQ(s.Row(24), "line 29");
}

TEST(ConPrintf, FormatsAndCutsAt255Characters) {
  TestConsole t;
  t.MakeRemote();
  // Width, precision, padding and hex follow printf: kTalX is cut to 4, 7 is padded to 3, and 0xAB
  // prints as AB.
  ConPrintf(t.con, "%-4.4s|%3d|%02X|%c|%5s", "kTalX", 7, 0xAB, 'z', "ab");
  EXPECT_EQ(t.port.TakeSent(), "kTal|  7|AB|z|   ab");
  std::string lng(400, 'x');
  // Longer output is cut to its first 255 characters.
  ConPrintf(t.con, "%s", lng.c_str());
  EXPECT_EQ(t.port.TakeSent(), std::string(255, 'x'));
}

TEST(ConRepeat, NothingForCountZeroOrLess) {
  TestConsole t;
  t.MakeRemote();
  ConRepeat(t.con, '-', 0);
  // A negative count sends nothing, like zero.
  ConRepeat(t.con, '-', -3);
  EXPECT_EQ(t.port.sent(), "");
  ConRepeat(t.con, 0xC4, 3);
  EXPECT_EQ(t.port.sent(), "\xC4\xC4\xC4");
}

TEST(ConPutc, OutputFlagsChooseTheSides) {
  TestConsole t;
  t.con.port = &t.port;
  // kRemO alone sends only to the port; kLocO alone sends only to the local terminal.
  t.con.mode = kDrvDosAnsi | kRemO;  // remote only
  ConPuts(t.con, "r");
  t.con.mode = kDrvDosAnsi | kLocO;  // local only
  ConPuts(t.con, "l");
  EXPECT_EQ(t.port.sent(), "r");
  EXPECT_EQ(t.term.output(), "l");
}

TEST(ConPutc, CarrierLossWhileWatchedEndsTheSession) {
  TestConsole t;
  t.MakeRemote();
  // With the watch armed, a lost carrier unwinds ConPutc with kCarrierLost before the byte is
  // sent.
  t.con.watch_armed = true;
  ConPuts(t.con, "ok");
  t.port.HangUp();
  EXPECT_EQ(test::SessionEndOf([&] { ConPutc(t.con, 'x'); }), kCarrierLost);
  EXPECT_EQ(t.port.sent(), "ok");  // the character is not sent
  // Disarmed, the closing message is written.
  t.con.watch_armed = false;
  ConPuts(t.con, "bye");
  EXPECT_EQ(t.port.sent(), "okbye");
}

TEST(ConPutc, CarrierIsNotCheckedWhenUnwatched) {
  TestConsole t;
  t.MakeRemote();
  t.port.HangUp();
  ConPuts(t.con, "abc");
  EXPECT_EQ(t.port.sent(), "abc");
}

TEST(ConFlush, FlushesBothSides) {
  TestConsole t;
  t.MakeRemote();
  ConPuts(t.con, "abc");
  // Output is buffered until ConFlush, which flushes the terminal and the port together.
  EXPECT_EQ(t.term.flushed_size(), 0u);
  ConFlush(t.con);
  EXPECT_EQ(t.term.flushed_size(), 3u);
  EXPECT_EQ(t.port.flushed_size(), 3u);
}

TEST(VideoStart, ColourFollowsTheTerminal) {
  TestConsole t;
  // Colour is turned on only when the terminal is interactive.
  t.term.set_interactive(false);
  VideoStart(t.con);
  EXPECT_FALSE(t.con.colour);
  t.term.set_interactive(true);
  VideoStart(t.con);
  EXPECT_TRUE(t.con.colour);
}

TEST(MouseReset, ButtonsOnlyOnARealTerminal) {
  TestConsole t;
  // On an interactive terminal MouseReset returns 3 and enables the mouse; otherwise it returns 0
  // and leaves the mouse off.
  EXPECT_EQ(MouseReset(t.con), 3);
  EXPECT_TRUE(t.term.mouse_enabled());
  TestConsole plain;
  plain.term.set_interactive(false);
  EXPECT_EQ(MouseReset(plain.con), 0);
  EXPECT_FALSE(plain.term.mouse_enabled());
}

}  // namespace
}  // namespace ktal
