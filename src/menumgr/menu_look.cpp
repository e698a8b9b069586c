#include "menumgr/menu_look.h"

namespace ktal::menumgr {
namespace {

// Indexed by Role.
constexpr ColourRole kRoles[] = {
    {{7, 0}, {3, 0}},    // plain
    {{15, 0}, {14, 0}},  // hot letters
    {{15, 0}, {15, 0}},  // values
    {{15, 0}, {11, 1}},  // headings
    {{15, 0}, {14, 1}},  // command letters in headings
    {{0, 7}, {15, 1}},   // cursor
    {{0, 7}, {14, 1}},   // option letter on the cursor row
    {{7, 0}, {7, 0}},    // file names
};

}  // namespace

void Colour(Console& con, Role role) {
  const ColourRole& r = kRoles[static_cast<int>(role)];
  ConColorRole(con, r);
}

void PutTemplate(Console& con, std::string_view text, Role plain) {
  const Role hot_role = plain == Role::kHeading ? Role::kHeadingHot : Role::kHot;
  bool hot_now = false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool hot = i + 1 < text.size() && text[i + 1] == ')';
    if (i == 0 || hot != hot_now) Colour(con, hot ? hot_role : plain);
    hot_now = hot;
    ConPutc(con, static_cast<unsigned char>(text[i]));
  }
}

void UseStatusLine(Console& con) {
  con.status_row = kStatusRow;
  con.status_col = 1;
}

}  // namespace ktal::menumgr
