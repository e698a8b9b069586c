#include "nodelist/net_address.h"

#include <cstdio>

namespace ktal {

std::string FormatAddr4D(const NetAddress& a) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
  return text;
}

std::string FormatAddr3D(const NetAddress& a) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%d/%d", a.zone, a.net, a.node);
  return text;
}

namespace {

constexpr size_t kNone = std::string::npos;

bool IsDigitAt(const std::string& text, size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// The decimal number at `at`, up to the first non-digit (a cut is a NUL),
// saturated at the largest part an address can hold.
int16_t NumberAt(const std::string& text, size_t at) {
  int value = 0;
  for (; IsDigitAt(text, at); ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > 32767) value = 32767;
  }
  return static_cast<int16_t>(value);
}

// Ends the text at a separator. The text keeps its length so that the
// positions found before any cut stay valid, as in the original NUL cut.
void CutAt(std::string& text, size_t at) { text[at] = '\0'; }

NetAddress FillLeadingGaps(NetAddress a, const NetAddress& own) {
  if (a.zone == 0) {
    a.zone = own.zone;
    if (a.net == 0) {
      a.net = own.net;
      if (a.node == 0) a.node = own.node;
    }
  }
  return a;
}

}  // namespace

NetAddress ParseAddr(std::string_view input, const NetAddress& own) {
  std::string text(input);
  NetAddress a;
  const size_t colon = text.find(':');
  const size_t slash = text.find('/');
  const size_t dot = text.find('.');

  if (colon == kNone && slash == kNone && dot == kNone && IsDigitAt(text, 0)) {
    a.zone = own.zone;
    a.net = own.net;
    a.node = NumberAt(text, 0);
    return a;
  }
  if (dot != kNone) {
    if (IsDigitAt(text, dot + 1)) a.point = NumberAt(text, dot + 1);
    CutAt(text, dot);
    if (colon == kNone && slash == kNone) {
      a.node = NumberAt(text, 0);
      return FillLeadingGaps(a, own);
    }
  }
  if (slash != kNone) {
    if (IsDigitAt(text, slash + 1)) a.node = NumberAt(text, slash + 1);
    CutAt(text, slash);
    if (colon == kNone) {
      a.net = NumberAt(text, 0);
      return FillLeadingGaps(a, own);
    }
  }
  if (colon != kNone) {
    if (IsDigitAt(text, colon + 1)) a.net = NumberAt(text, colon + 1);
    CutAt(text, colon);
    a.zone = NumberAt(text, 0);
  }
  return FillLeadingGaps(a, own);
}

}  // namespace ktal
