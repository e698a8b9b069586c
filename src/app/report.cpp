/*
 * Builds the run's reports: a fatal error line written straight to standard output before
 * Terminate, a memory report on the status line, and the exit screen with a farewell composed at
 * random. MeasureMemory takes its figures from /proc files, mallinfo2 and the stack rlimit, and
 * MemReport shows them and waits for a key. ExitScreen seeds ComposeFarewell from the session
 * clock's time of day and picks its greeting word with TimeOfDayWord. ReportError uses whatever
 * tag SetErrorTag last stored in the session, and runs session.cleanup first when one is set.
 */
#include "app/report.h"

#include <malloc.h>
#include <sys/resource.h>

#include <cstdarg>
#include <cstdio>
#include <random>
#include <sstream>

#include "screen/bar_menu.h"
#include "base/util_text.h"
#include "base/util_time.h"
#include "platform/dos_file.h"

namespace ktal {

std::string FormatErrorReport(const std::string& tag, int code, int line, const std::string& message) {
  if (line > 0)
    return StringPrintf("\n%s[%s] Err(%d) Line(%d): %s\n", "kTal", tag.c_str(), code, line, message.c_str());
  return StringPrintf("\n%s[%s] Err %d: %s\n", "kTal", tag.c_str(), code, message.c_str());
}

// A longer tag keeps only its first 15 characters, so "CONFIGURATION_FILE" (18 characters) becomes
// "CONFIGURATION_F"; a shorter tag is kept whole.
void SetErrorTag(Session& session, const char* tag) { session.error_tag = std::string(tag).substr(0, 15); }

void ReportError(Session& session, const StartupError& error) {
  // Cleanup runs before printing, so the report comes after the session's ports, signal handler
  // and terminal state have been undone.
  if (session.cleanup) session.cleanup();
  std::string report = FormatErrorReport(session.error_tag, error.code, error.line, error.message);
  std::fwrite(report.data(), 1, report.size(), stdout);
  // The flush puts the whole report out before Terminate, which does not return here.
  std::fflush(stdout);
  Terminate(error.code);
}

namespace {

// A "Name:   1234 kB" figure of a /proc file, in bytes; -1 when not there.
long ProcFigure(const char* file, const char* name) {
  // At most 64 KiB of the file is read, and a failed read gives -1, the same as a missing name.
  std::string text;
  if (!ReadFileBytes(file, &text, 1 << 16)) return -1;
  std::istringstream in(text);
  std::string line;
  std::string prefix = std::string(name) + ":";
  while (std::getline(in, line)) {
    // Only a line that starts with the exact "Name:" prefix counts, and the first such line wins.
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::istringstream fields(line.substr(prefix.size()));
    long kb = -1;
    fields >> kb;
    // "MemAvailable:  2048 kB" gives 2048 * 1024 = 2097152 bytes; a number that cannot be read
    // stays -1, and a negative one also gives -1.
    return kb < 0 ? -1 : kb * 1024;
  }
  return -1;
}

// Saturates a 64-bit figure into 32 unsigned bits: a negative value becomes 0, and anything above
// 4294967295 becomes 0xFFFFFFFF.
unsigned ClampUnsigned(long long n) {
  if (n < 0) return 0;
  if (n > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
  return static_cast<unsigned>(n);
}

}  // namespace

MemFigures MeasureMemory() {
  MemFigures f;
  f.far_bytes = ProcFigure("/proc/meminfo", "MemAvailable");
  // A missing MemAvailable line is reported as 0 free bytes rather than -1.
  if (f.far_bytes < 0) f.far_bytes = 0;
  struct mallinfo2 info = mallinfo2();
  // fordblks is the total size of the allocator's free chunks.
  f.near_bytes = ClampUnsigned(static_cast<long long>(info.fordblks));
  struct rlimit limit {};
  long used = ProcFigure("/proc/self/status", "VmStk");
  // Stack left is the soft limit minus VmStk: an 8388608-byte limit with VmStk 132 kB (135168
  // bytes) gives 8253440. An unlimited stack reports 0xFFFFFFFF. A failed getrlimit or an
  // unreadable VmStk with a finite limit reports 0.
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && used >= 0)
    f.stack_bytes = ClampUnsigned(static_cast<long long>(limit.rlim_cur) - used);
  else
    f.stack_bytes = ClampUnsigned(limit.rlim_cur == RLIM_INFINITY ? 0xFFFFFFFFLL : 0);
  // "[RC01]" appears only when VmStk could not be read; a zero arena means the allocator holds no
  // main-heap space yet.
  if (used < 0) f.heap_state = StringPrintf("[RC%02X]", 1);
  else if (info.arena == 0) f.heap_state = "Empty";
  else f.heap_state = "OK";
  return f;
}

void MemReport(Session& session, const char* tag) {
  Console& con = session.con;
  MemFigures f = MeasureMemory();
  StatusPrompt(con, 0, "", "[%s] MemAvail: Far=%ldb  Near=%ub  Stack=%ub  Heap=", tag, f.far_bytes, f.near_bytes,
               f.stack_bytes);
  ConPuts(con, f.heap_state.c_str());
  // Blocks until a key is pressed, so the figures stay on the status line until read.
  KeyGet(con);
  StatusClear(con);
}

const char* TimeOfDayWord(int hour) {
  static constexpr const char* kTimeOfDay[6] = {"sleep", "morning", "day", "afternoon", "evening", "night"};
  // An hour outside 0-23 falls back to 0, the "sleep" word. Each word covers four hours: hour 14
  // gives 14 / 4 = 3, "afternoon".
  if (hour < 0 || hour > 23) hour = 0;
  return kTimeOfDay[hour / 4];
}

namespace {

constexpr const char* kNameStart[] = {
    "B",  "Bl", "Br", "C",  "Ch", "Chr", "Cl", "Cr", "D",  "Dr", "F",  "Fl", "Fr", "G",
    "Gl", "Gr", "H",  "J",  "K",  "L",   "M",  "N",  "P",  "Ph", "Pl", "Pr", "Qu", "R",
    "S",  "Sh", "Sl", "Sn", "St", "T",   "Th", "Tr", "V",  "W",  "Y",  "Z"};
constexpr const char* kVowel[] = {"a", "e", "ee", "i", "o", "oo", "u", "y"};
constexpr const char* kConsonant[] = {"b", "c",  "ck", "d", "f", "g", "k",  "l", "ll", "m",
                                      "n", "nn", "p",  "r", "s", "t", "tt", "v", "w",  "z"};
constexpr const char* kNameEnding[] = {"",    "y",   "ey", "",    "ie", "son", "er", "ton", "",   "o",
                                       "ly",  "en",  "ers", "",   "ish", "ham", "ie", "us",  "or", "as"};
constexpr const char* kVerb[] = {
    "Kiss ",     "Eat ",      "Debug ",     "Reorient ", "Sponsor ",  "Paint ",     "Tickle ",
    "Polish ",   "Hug ",      "Serenade ",  "Juggle ",   "Interview ", "Photograph ", "Tattoo ",
    "Befriend ", "Wax ",      "Recompile ", "Salute ",   "Decorate ", "Feed ",      "Audit ",
    "Vacuum ",   "Knight ",   "Rename ",    "Shampoo ",  "Insure ",   "Lecture ",   "Bribe ",
    "Flatter ",  "Iron ",     "Marinate ",  "Reboot ",   "Patch ",    "Adopt ",     "Inspect ",
    "Baptize ",  "Upgrade ",  "Nominate ",  "Frame ",    "Defragment ", "Toast ",   "Subpoena ",
    "Hypnotize ", "Gift-wrap ", "Recycle ",  "Tutor ",    "Applaud ",  "Massage ",   "Quiz ",
    "Impersonate ", "Pamper ", "Whistle at ", "Yodel to ", "Waltz with ", "Cheer ",  "Respect "};
constexpr const char* kObject[] = {
    "a bill collecter",   "a fire hydrant",      "a programmer",       "your plants",
    "the mailman",        "a modem",             "your sysop",         "a floppy disk",
    "the neighbour's cat", "a traffic cop",      "a rubber duck",      "your mother-in-law",
    "a tax inspector",    "a parking meter",     "the nodelist",       "a stray packet",
    "a pet rock",         "your keyboard",       "a lawn gnome",       "the zone coordinator",
    "a carrier pigeon",   "a vending machine",   "your landlord",      "a dentist",
    "a snowman",          "the hub's echomail",  "a potted cactus",    "an accountant",
    "a librarian",        "the phone company",   "a lost tourist",     "a door-to-door salesman",
    "your shadow",        "a BBS caller",        "the cafeteria cook", "a goldfish",
    "your alarm clock",   "a scarecrow",         "the night watchman", "a marching band",
    "an old printer",     "a garden slug",       "your dentist's drill", "a tired hamster",
    "the weather man",    "a sleepy bus driver", "your old teddy bear", "a crossing guard",
    "a retired admiral",  "the town mayor",      "a nervous squirrel", "your bowling team",
    "a grumpy llama",     "the office plant",    "a mime",             "a plastic spoon"};
// Four of the ten links are empty, so roughly four farewells in ten end after the object with a
// full stop.
constexpr const char* kLink[] = {" using",        "", "", " while sitting on", " by inserting", " while eating",
                                 "",              " while clutching", " while holding", ""};
constexpr const char* kAdjective[] = {
    " red",     " large",    " green",    " round",    " soft",      " ripe",     " purple",
    " squeaky", " shiny",    " sticky",   " rusty",    " frozen",    " fuzzy",    " tiny",
    " slightly used", " borrowed", " polka-dotted", " inflatable", " wobbly", " vintage",
    " lukewarm", " crumpled", " oversized", " glow-in-the-dark", " second-hand", " waterproof",
    " striped", " musical",  " lopsided", " damp",     " brand-new", " chipped",  " singing",
    " dog-eared"};
constexpr const char* kThing[] = {
    " catcher's mit.", " bicycle seat.",  " garden hose.",    " paperback.",    " rubber chicken.",
    " teapot.",        " lampshade.",     " accordion.",      " snow shovel.",  " fruitcake.",
    " umbrella.",      " hubcap.",        " banjo.",          " beach ball.",   " toaster.",
    " bowling pin.",   " flip-flop.",     " sock puppet.",    " egg beater.",   " traffic cone.",
    " harmonica.",     " pillow.",        " trombone.",       " doormat.",      " feather duster.",
    " fishing rod.",   " toothebrush."};

// Pick takes its modulus from each array's own size, so these counts change no pick. Editing a
// list only stops compilation until the matching count here is updated.
static_assert(std::size(kNameStart) == 40 && std::size(kVowel) == 8 && std::size(kConsonant) == 20 &&
              std::size(kNameEnding) == 20 && std::size(kVerb) == 56 && std::size(kObject) == 56 &&
              std::size(kLink) == 10 && std::size(kAdjective) == 34 && std::size(kThing) == 27);

template <size_t N>
const char* Pick(std::minstd_rand& random, const char* const (&list)[N]) {
  // minstd_rand yields values from 1 to 2147483646, and the modulo brings each one below N.
  return list[random() % N];
}

// Colours of the exit screen: version line and text.
constexpr ColourPair kVersionMono{15, 0}, kVersionColour{15, 0};
constexpr ColourPair kTextMono{7, 0}, kTextColour{11, 0};

}  // namespace

Farewell ComposeFarewell(unsigned seed) {
  std::minstd_rand random(seed + 1);  // minstd_rand refuses a zero seed
  Farewell f;
  // The order of the Pick calls decides which random value each part gets. Reordering them changes
  // every farewell for a given seed.
  f.name = std::string(Pick(random, kNameStart)) + Pick(random, kVowel) + Pick(random, kConsonant) +
           Pick(random, kNameEnding);
  f.action = std::string(Pick(random, kVerb)) + Pick(random, kObject);
  std::string link = Pick(random, kLink);
  // An empty link ends the sentence at once. Only a non-empty link draws an adjective and a thing,
  // which begin with spaces to follow " a".
  if (link.empty()) {
    f.action += ".";
  } else {
    std::string adjective = Pick(random, kAdjective);
    f.action += link + " a" + adjective + Pick(random, kThing);
  }
  return f;
}

void ExitScreen(Session& session, int mode) {
  Console& con = session.con;
  ConColor(con, 7, 0);
  ConClear(con);
  // Mode 1 stops after clearing to grey on black; any other mode goes on to the version line.
  if (mode == 1) return;
  ConColorPick(con, kVersionMono, kVersionColour);
  ConPrintf(con, "   %s * %s * %s\n", "kTal", "1.74", "Jan 27 1992");
  // The credits and the farewell appear only when remote output is off.
  if ((con.mode & kRemO) == 0) {
    ConColorPick(con, kTextMono, kTextColour);
    ConPuts(con, "\n");
    ConPuts(con, "   kTal is the system manager of the Vorn family of bulletin-board hosts.\n");
    ConPuts(con, "   It was written by the kTal developers and rebuilt for Linux by them.\n");
    ConPuts(con, "   You may use, copy and share kTal freely with any Vorn system;\n");
    ConPuts(con, "   it comes as it is, without any warranty.\n");
    ConPuts(con, " \n");
    ConColorPick(con, kVersionMono, kVersionColour);
    ConPuts(con, "   Questions and bug reports go to the kTal developers; the README\n");
    ConPuts(con, "   that comes with the kTal sources tells where to send them.\n");

    int32_t hundredths = session.clock.HundredthsOfDay();
    // The seed joins the hundredths within the second with the seconds within the minute. For
    // 4523456 hundredths: 4523456 % 100 = 56, 4523456 / 100 = 45234, 45234 % 60 = 54, so the seed
    // is 56 * 100 + 54 = 5654. Seeds range from 0 to 9959.
    unsigned seed = static_cast<unsigned>((hundredths % 100) * 100 + (hundredths / 100) % 60);
    Farewell f = ComposeFarewell(seed);
    // The greeting's hour comes from local time in the configured zone, separately from the
    // hundredths used for the seed.
    CalendarTime now = LocalTime(NowSeconds(session.clock, session.settings.zone), session.settings.zone);
    ConColorPick(con, {7, 0}, {11, 0});
    ConPrintf(con, "\n   Subspace travesty from %s to %s:\n", f.name.c_str(),
              session.settings.paths.sysop_name.c_str());
    ConColorPick(con, {15, 0}, {10, 0});
    ConPrintf(con, "      %s\n", f.action.c_str());
    ConColorPick(con, {7, 0}, {11, 0});
    ConPrintf(con, "         Have a good %s ... %s\n", TimeOfDayWord(now.hour), f.name.c_str());
  }
  // Resets to grey on black after the version line and any credits, for whatever is printed next.
  ConColor(con, 7, 0);
}

}  // namespace ktal
