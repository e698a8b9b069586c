// The packet viewer (the Outbound Manager's X)pand command): shows what a
// mail bundle or loose packet holds, the header of every message and, on
// request, the message texts, without changing the file.
//
// Screen: the heading on row 3, message headers and texts in rows 4 to 19,
// prompts and messages on the status line (row 24). In header mode the
// headers fill the page two rows each; in text mode every message starts on
// a page of its own, its text from row 6, 74 characters a line with word
// wrap.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "core/session.h"
#include "outbound/hold_area.h"
#include "outbound/packet_format.h"

namespace ktal {

// The item the viewer shows, as the Outbound Manager's table has it.
struct PacketItem {
  std::string path;     // DOS path of the file: zone directory + name
  std::string flavour;  // flavour word of the Stat column ("Crsh", "....")
  std::string name;     // file name as found ("0001000A.CUT")
  int net = 0;
  int node = 0;
  long size = 0;
};

// Shows the packet: asks for header or text mode, then lists its messages
// until the end of the packet or Escape. Returns 0 after showing it (the
// caller redraws its screen), 1 when nothing was shown (the file cannot be
// opened or positioned, or the operator gave up at the first question).
int ViewPacket(Session& session, const PacketItem& item);

// The X)pand command on item `ref` (1 to the item count) of the table:
// bundles and loose packets are shown by ViewPacket; any other kind gets
// "[ExpPkt]  Not packet. Can't expand!". Returns what ViewPacket returns,
// 1 for the other kinds.
int Expand(Session& session, const HoldArea& hold, int ref);

// The parts of the viewer's screen, for tests and for the fuzz target.

// The two header rows of a message: "%5d/%-5d %-15.15s -> %5d/%-5d
// %-15.15s %-16.16s" (column 4, cut at column 80) and "Subj: %-.68s"
// (column 5). Control characters and DEL in the texts show as '~'.
std::string MessageHeaderLine(const PackedMessage& message);
std::string MessageSubjectLine(const PackedMessage& message);

// How a message text is laid out: characters are taken one by one; a
// carriage return or a line feed starts a new line (a line feed right after
// a carriage return belongs to it: FidoNet messages end their lines with a
// carriage return, some writers add a line feed, and either way a line is
// never run into the next), a soft carriage return (8Dh) shows as a
// blank, any other control character (and DEL) as '~'. Lines hold at most 74
// characters; the 75th breaks the line before it, carrying the word being
// written (the characters since the last of " -=*^+|") to the next line
// when it is not longer than 16 characters. Rows are started lazily, so line
// ends after the last character take no row.
class TextLayout {
 public:
  static constexpr int kWidth = 74;
  static constexpr int kLongestCarriedWord = 16;

  // Where the laid-out text goes. The first row is the sink's current row.
  class Sink {
   public:
    virtual ~Sink() = default;
    // Moves on to the next row; false stops the text.
    virtual bool NewRow() = 0;
    virtual void Write(int col, char ch) = 0;    // col 0 .. 73
    virtual void Erase(int col, int count) = 0;  // blanks over the row's end
  };

  explicit TextLayout(Sink& sink) : sink_(sink) {}
  // Lays out one character; false when the sink stopped the text.
  bool Feed(unsigned char c);
  // Lays out a whole text; false when the sink stopped it.
  bool FeedAll(std::string_view text);

 private:
  bool Put(char ch);
  bool Wrap();
  void EndLine();

  Sink& sink_;
  std::string line_;      // the characters of the current row
  int word_ = 0;          // characters of the word being written (capped at 17)
  int pending_rows_ = 0;  // line ends not yet turned into rows
  bool after_cr_ = false;
};

// The text laid out without paging: one string per row.
std::vector<std::string> WrapMessageText(std::string_view text);

}  // namespace ktal
