/*
 * Shows the messages of a packet file. ViewPacket reads everything after the 58-byte header into
 * memory, then Viewer pulls messages from a PacketReader and draws each header on two rows. In
 * text mode, Viewer feeds each text through TextLayout into a TextPage, which pages at row 19.
 * TextLayout handles line ends, control characters and word wrap apart from the screen, and
 * WrapMessageText drives it with a sink that collects rows as strings. Expand builds a PacketItem
 * from a hold-area item for ViewPacket.
 */
#include "outbound/packet_viewer.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "screen/bar_menu.h"
#include "base/util_text.h"
#include "outbound/packet_reader.h"

namespace ktal {
namespace {

constexpr int kHeadingRow = 3;
constexpr int kFirstRow = 4;
constexpr int kLastRow = 19;
constexpr int kTextTopRow = 6;  // text pages start below the message header
constexpr int kTextColumn = 5;
// Columns 4 to 80 inclusive make 77 characters.
constexpr size_t kHeaderLineMax = 80 - 4 + 1;  // from column 4 to 80
constexpr int kStatusRow = 24;
constexpr const char* kWordEnds = " -=*^+|";
constexpr unsigned char kSoftCr = 0x8D;

// Colours: mono and colour pair of each role.
constexpr ColourPair kHeadingMono{15, 0}, kHeadingColour{14, 1};
constexpr ColourPair kAddressMono{7, 0}, kAddressColour{11, 0};
constexpr ColourPair kSubjectMono{7, 0}, kSubjectColour{10, 0};
constexpr ColourPair kTextMono{7, 0}, kTextColour{7, 0};

// The file's bytes after the packet header; false when it cannot be
// positioned there.
bool ReadBody(std::FILE* file, std::string* body) {
  if (std::fseek(file, kPacketHeaderLength, SEEK_SET) != 0) return false;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) body->append(block, got);
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Text mode's page: rows 6 to 19 below the message header, with the
// "CR=More" prompt when a row beyond them is needed.
class TextPage : public TextLayout::Sink {
 public:
  TextPage(Console& con, int first_row) : con_(con), row_(first_row) {
    ConColorPick(con_, kTextMono, kTextColour);
  }

  bool NewRow() override {
    row_has_text_ = false;
    // row_ is the row just started; up to row 19 it is free to use.
    if (++row_ <= kLastRow) return true;
    // Any key other than Enter stays in key_ and stops the text, which ShowText then treats as a
    // full page.
    key_ = StatusPrompt(con_, 1, "", "~[ExpPkt]  CR=More  ESC=Quit");
    if (key_ != key::kEnter) return false;
    key_ = 0;
    // Only rows 6 to 19 are cleared, so the message header on rows 4 and 5 stays on every
    // continuation page.
    ClearRows(con_, kTextTopRow, 1, kLastRow - kTextTopRow + 1);
    ConColorPick(con_, kTextMono, kTextColour);
    row_ = kTextTopRow;
    // Setting -1 makes the next MoveTo position the cursor even when the column matches.
    cursor_row_ = -1;
    return true;
  }
  void Write(int col, char ch) override {
    MoveTo(col);
    ConPutc(con_, static_cast<unsigned char>(ch));
    ++col_;
    row_has_text_ = true;
  }
  void Erase(int col, int count) override {
    MoveTo(col);
    ConRepeat(con_, ' ', count);
    col_ += count;
  }

  // The first row below the text shown so far.
  int FirstFreeRow() const { return row_ + (row_has_text_ ? 1 : 0); }
  // The key that ended the text at the "CR=More" prompt, 0 when none did.
  int stop_key() const { return key_; }

 private:
  void MoveTo(int col) {
    // The goto is skipped while writes go on at the row and column the bookkeeping already holds;
    // Write and Erase advance col_ for this.
    if (cursor_row_ == row_ && col_ == col) return;
    ConGoto(con_, row_, kTextColumn + col);
    cursor_row_ = row_;
    col_ = col;
  }

  Console& con_;
  int row_;
  int cursor_row_ = -1, col_ = -1;
  int key_ = 0;
  bool row_has_text_ = false;
};

class Viewer {
 public:
  Viewer(Console& con, const PacketItem& item, std::string_view body, bool text_mode)
      : con_(con), item_(item), reader_(body), text_mode_(text_mode) {}

  void Run() {
    ShowHeading();
    ClearRows(con_, kFirstRow, 1, kLastRow - kFirstRow + 1);
    PackedMessage message;
    while (!quit_ && reader_.Next(&message)) {
      if (!StartPage()) break;
      ShowHeader(message);
      if (text_mode_) ShowText(message.text);
    }
    // Shown however the loop ended: at the terminator, at damage, or after Escape.
    StatusPrompt(con_, 1, "", "[ExpPkt]  No more messages in packet");
  }

 private:
  void ShowHeading() {
    ConGoto(con_, kHeadingRow, 1);
    ConColorPick(con_, kHeadingMono, kHeadingColour);
    ConClearEol(con_);
    ConGoto(con_, kHeadingRow, 5);
    ConPrintf(con_, "Contents of %-.4s Packet (%-.12s) to %d/%d (%ld bytes)",
              ShownText(item_.flavour).c_str(), ShownText(item_.name).c_str(), item_.net, item_.node, item_.size);
  }

  // Makes room for the next message header; false when the operator quit.
  bool StartPage() {
    // A header needs two rows, so row 18 is the last row it may start on.
    if (row_ <= kLastRow - 1) return true;
    // Only header mode asks here; in text mode ShowText has already prompted and pushed row_ past
    // 19, so every message starts on a cleared page.
    if (!text_mode_ &&
        StatusPrompt(con_, 1, "\r\x1b", "~[ExpPkt]  CR=More ESC=Quit") == key::kEscape) {
      return false;
    }
    ClearRows(con_, kFirstRow, 1, kLastRow - kFirstRow + 1);
    row_ = kFirstRow;
    return true;
  }

  void ShowHeader(const PackedMessage& m) {
    ConGoto(con_, row_, 4);
    ConColorPick(con_, kAddressMono, kAddressColour);
    ConPuts(con_, MessageHeaderLine(m).c_str());
    ConGoto(con_, row_ + 1, 5);
    ConColorPick(con_, kSubjectMono, kSubjectColour);
    ConPuts(con_, MessageSubjectLine(m).c_str());
    row_ += 2;
  }

  void ShowText(std::string_view text) {
    TextPage page(con_, row_);
    TextLayout layout(page);
    layout.FeedAll(text);
    int first_free = page.FirstFreeRow();
    // A stop key means the text filled the page to row 19, so no rows below it are cleared.
    if (page.stop_key() != 0) first_free = kLastRow + 1;
    if (first_free <= kLastRow) ClearRows(con_, first_free, 1, kLastRow - first_free + 1);
    int k = StatusPrompt(con_, 1, "", "[ExpPkt]  End of current message text");
    // Escape at either prompt ends the whole viewer, not just this message.
    if (page.stop_key() == key::kEscape || k == key::kEscape) quit_ = true;
    row_ = kLastRow + 1;  // the next message starts on a cleared page
  }

  Console& con_;
  const PacketItem& item_;
  PacketReader reader_;
  bool text_mode_;
  int row_ = kFirstRow;
  bool quit_ = false;
};

}  // namespace

bool TextLayout::Feed(unsigned char c) {
  // after_cr_ is set only by a carriage return, so "\r\n" gives one line end, while "\n\n" and
  // "\r\n\n" give two.
  if (c == '\r' || (c == '\n' && !after_cr_)) {
    after_cr_ = c == '\r';
    EndLine();
    return true;
  }
  bool lf_of_crlf = c == '\n';
  after_cr_ = false;
  if (lf_of_crlf) return true;
  if (c == kSoftCr) return Put(' ');
  // Bytes from 80h up, other than 8Dh, are written as they are.
  return Put(c < 0x20 || c == 0x7F ? '~' : static_cast<char>(c));
}

bool TextLayout::FeedAll(std::string_view text) {
  for (char c : text) {
    if (!Feed(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

void TextLayout::EndLine() {
  // Only the line end is counted; the row starts in Put when a character follows, so line ends
  // after the last character take no row.
  ++pending_rows_;
  line_.clear();
  word_ = 0;
}

bool TextLayout::Wrap() {
  std::string carried;
  // A word of 1 to 16 characters that is shorter than the line is carried; a word filling all 74
  // columns, or capped at 17, breaks where it is. For example, a full line ending in "hello" has
  // columns 69 to 73 erased, "hello" rewritten at 0 to 4, and the 75th character placed at 5.
  if (word_ > 0 && word_ <= kLongestCarriedWord && word_ < static_cast<int>(line_.size())) {
    carried = line_.substr(line_.size() - word_);
    // The line is full here, so kWidth - word_ is where the word starts.
    sink_.Erase(kWidth - word_, word_);
  }
  line_ = carried;
  if (!sink_.NewRow()) return false;
  for (size_t i = 0; i < carried.size(); ++i) sink_.Write(static_cast<int>(i), carried[i]);
  return true;
}

bool TextLayout::Put(char ch) {
  for (; pending_rows_ > 0; --pending_rows_) {
    if (!sink_.NewRow()) return false;
  }
  // Wrapping happens only on the 75th character, never at a line end.
  if (line_.size() == kWidth && !Wrap()) return false;
  sink_.Write(static_cast<int>(line_.size()), ch);
  line_.push_back(ch);
  // A word-end character itself ends the word, so "well-known" carries only "known".
  if (std::strchr(kWordEnds, ch) != nullptr)
    word_ = 0;
  else if (word_ <= kLongestCarriedWord)
    ++word_;
  return true;
}

std::vector<std::string> WrapMessageText(std::string_view text) {
  struct Rows : TextLayout::Sink {
    // The first row exists from the start because the layout writes into the sink's current row
    // before any NewRow.
    std::vector<std::string> rows{std::string()};
    bool NewRow() override {
      rows.emplace_back();
      return true;
    }
    void Write(int col, char ch) override {
      std::string& row = rows.back();
      // A skipped column is padded with blanks.
      if (row.size() <= static_cast<size_t>(col)) row.resize(col + 1, ' ');
      row[col] = ch;
    }
    // The carried word sits at the row's end, so cutting the row at col removes it; count is not
    // needed.
    void Erase(int col, int) override { rows.back().resize(col); }
  } sink;
  TextLayout layout(sink);
  layout.FeedAll(text);
  // A text that writes no character, such as "\r\r", leaves only the first empty row and gives no
  // rows.
  if (sink.rows.size() == 1 && sink.rows[0].empty()) sink.rows.clear();
  return sink.rows;
}

std::string MessageHeaderLine(const PackedMessage& m) {
  std::string line = StringPrintf("%5d/%-5d %-15.15s -> %5d/%-5d %-15.15s %-16.16s", m.orig_net, m.orig_node,
                      ShownText(m.from).c_str(), m.dest_net, m.dest_node,
                      ShownText(m.to).c_str(), ShownText(m.date).c_str());
  // Negative numbers of a damaged packet are wider than five; the row ends
  // at column 80 all the same.
  if (line.size() > kHeaderLineMax) line.resize(kHeaderLineMax);
  return line;
}

std::string MessageSubjectLine(const PackedMessage& m) {
  return StringPrintf("Subj: %-.68s", ShownText(m.subject).c_str());
}

int Expand(Session& session, const HoldArea& hold, int ref) {
  // ref must be 1 to the item count.
  const MailItem& item = hold.Item(ref);
  if (item.kind != kKindBundle && item.kind != kKindPacket) {
    StatusPrompt(session.con, 1, "", "[ExpPkt]  Not packet. Can't expand!");
    return 1;
  }
  PacketItem shown;
  shown.path = hold.ItemPath(item);
  shown.flavour = FlavourOf(item.flavour).stat_word;
  shown.name = item.file_name;
  shown.net = item.net;
  shown.node = item.node;
  shown.size = static_cast<long>(item.size);
  return ViewPacket(session, shown);
}

int ViewPacket(Session& session, const PacketItem& item) {
  Console& con = session.con;
  // Prompts from here on go to row 24, column 1.
  con.status_row = kStatusRow;
  con.status_col = 1;
  std::unique_ptr<std::FILE, FileCloser> file(DosOpen(session.settings.drives, item.path, "rb"));
  if (!file) {
    StatusPrompt(con, 1, "", "[ExpPkt]  Can't open \"%-.50s\"", ShownText(item.path).c_str());
    return 1;
  }
  std::string body;
  if (!ReadBody(file.get(), &body)) {
    StatusPrompt(con, 1, "", "[ExpPkt]  Can't seek contents");
    return 1;
  }
  // The file is closed before any prompt; the reader works on body, which lives until this
  // function returns.
  file.reset();
  int mode = StatusPrompt(con, 1, "HT\x1b\r", "~Expand (H)eaders_only or (T)ext ");
  // Escape or Enter at the question returns 1, with nothing shown.
  if (mode != 'H' && mode != 'T') return 1;
  Viewer(con, item, body, mode == 'T').Run();
  return 0;
}

}  // namespace ktal
