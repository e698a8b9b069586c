// ^ of the record editor: the city fixed by the rules file KTALCITY.FIX in
// kTal's own directory, then offered in the field editor.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/util_file.h"
#include "screen/bar_menu.h"
#include "usermgr/city_fix.h"
#include "usermgr/user_editor.h"

namespace ktal {

void UserEditor::CityFix() {
  const std::string path = s_.settings.startup.ktal_root + "KTALCITY.FIX";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(DosOpen(s_.settings.drives, path, "rb"), &std::fclose);
  if (!in) {
    // A rules file that is there but cannot be read is no missing one.
    if (FileExists(s_.settings.drives, path)) StatusPrompt(con_, 1, "", "Can't read [%s]. No fix.", path.c_str());
    else StatusPrompt(con_, 1, "", "Can't find [%s]. No fix.", path.c_str());
    return;
  }
  std::vector<std::string> lines;
  char buffer[kCityRuleLineMax + 1];
  while (ReadLine(buffer, sizeof buffer, in.get()) >= 0) lines.push_back(buffer);
  in.reset();
  const std::string old_city = record_.Text(uf::kCity);
  record_.SetText(uf::kCity, FixCity(old_city, lines).substr(0, uf::kCity.size));
  if (const UserItem* item = FindItem(page_, "UC")) {
    ShowItem(*item);  // the field editor paints only the text it holds
    EditItem(*item);
  }
  if (record_.Text(uf::kCity) != old_city) MarkChanged();
}

}  // namespace ktal
