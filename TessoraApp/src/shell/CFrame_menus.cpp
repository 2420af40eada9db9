// The frame's ten menus, built from the ids of registered features.
#include <memory>
#include <vector>

#include <wx/menu.h>

#include "shell/CApp.h"
#include "shell/CFrame.h"

namespace {

// One line of a menu: a feature's item, a separator, or the start or end of a
// submenu.
struct SMenuLine {
  enum EKind { ITEM, SEPARATOR, SUBMENU, END_SUBMENU };
  EKind kind;
  int id = 0;
  const char* label = "";
};

constexpr SMenuLine Sep() { return {SMenuLine::SEPARATOR}; }
constexpr SMenuLine Sub(const char* label) { return {SMenuLine::SUBMENU, 0, label}; }
constexpr SMenuLine End() { return {SMenuLine::END_SUBMENU}; }

struct SMenu {
  const char* title;
  std::vector<SMenuLine> lines;
};

std::vector<SMenuLine> Items(std::initializer_list<int> ids) {
  std::vector<SMenuLine> lines;
  for (const int id : ids) lines.push_back({SMenuLine::ITEM, id});
  return lines;
}

// Joins runs of items and single lines into one list.
std::vector<SMenuLine> Lines(std::initializer_list<std::vector<SMenuLine>> parts) {
  std::vector<SMenuLine> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

const std::vector<SMenu>& GetMenus() {
  static const std::vector<SMenu> menus = {
      {"Files", Lines({Items({44, 45, 49, 48}),
                       {Sep()},
                       Items({60, 61, 62}),
                       {Sep()},
                       Items({131}),
                       {Sep()},
                       Items({535}),
                       {Sep()},
                       Items({58, 50, 51, 52, 53, 54, 55, 56, 57}),
                       {Sep()},
                       Items({46, 132, 133}),
                       {Sep()},
                       Items({5006})})},
      {"Edit", Lines({Items({64, 65}),
                      {Sep()},
                      Items({402, 403, 405, 404}),
                      {Sep()},
                      Items({244, 248, 247, 249, 250, 251, 245, 246, 252}),
                      {Sep(), Sub("Symmetry")},
                      Items({407, 408, 406}),
                      {End(), Sep()},
                      Items({572, 606})})},
      {"Select", Lines({Items({221, 222, 223, 224}),
                        {Sep()},
                        Items({207, 208, 209, 210, 211, 218, 215, 219, 401}),
                        {Sep()},
                        Items({225, 226}),
                        {Sep()},
                        Items({597}),
                        {Sep()},
                        Items({391, 392, 398, 387, 388, 389, 390}),
                        {Sep()},
                        Items({399}),
                        {Sep()},
                        Items({393, 394, 395}),
                        {Sep()},
                        Items({216, 217})})},
      {"Groups",
       Lines(
           {Items({434, 436, 442}), {Sep()}, Items({440, 441}), {Sep()}, Items({437, 438, 439})})},
      {"Unfold", Lines({Items({136}),
                        {Sep()},
                        Items({164}),
                        {Sep()},
                        Items({166}),
                        {Sep()},
                        Items({172, 173, 170, 171}),
                        {Sep()},
                        Items({194, 195, 196})})},
      {"Constrain", Items({203, 197, 198, 204, 201})},
      {"Deform", Lines({{Sub("Straighten")},
                        Items({443, 445, 446, 444, 447, 449, 448}),
                        {End(), Sep(), Sub("Align")},
                        Items({450, 455, 451, 452, 454, 453}),
                        {End(), Sep(), Sub("Fit To Grid")},
                        Items({464, 465, 466}),
                        {Sep()},
                        Items({467}),
                        {End(), Sep(), Sub("Flip")},
                        Items({461, 460, 462, 458, 457, 459}),
                        {End(), Sep(), Sub("Move")},
                        Items({257, 258, 259, 260}),
                        {Sep()},
                        Items({261, 262, 263, 264}),
                        {Sep()},
                        Items({265, 266, 267, 268}),
                        {End(), Sep()},
                        Items({400}),
                        {Sep()},
                        Items({175, 176})})},
      {"Layout", Items({68, 69, 71, 70, 72, 74, 73})},
      {"Tools", Items({468, 63, 333})},
      {"Help", Lines({Items({138, 134, 135}), {Sep()}, Items({67}), {Sep()}, Items({628})})},
  };
  return menus;
}

}  // namespace

wxMenu* CFrame::BuildMenu(int menuIndex) {
  // The open menus, innermost last: items go to the last one. Owned until
  // attached, so a missing feature that stops start-up leaks none of them.
  std::vector<std::unique_ptr<wxMenu>> open;
  open.push_back(std::make_unique<wxMenu>());
  std::vector<const char*> submenuLabels;
  for (const SMenuLine& line : GetMenus()[menuIndex].lines) {
    switch (line.kind) {
      case SMenuLine::ITEM:
        m_app.AppendMenuItem(line.id, open.back().get());
        break;
      case SMenuLine::SEPARATOR:
        open.back()->AppendSeparator();
        break;
      case SMenuLine::SUBMENU:
        open.push_back(std::make_unique<wxMenu>());
        submenuLabels.push_back(line.label);
        break;
      case SMenuLine::END_SUBMENU: {
        std::unique_ptr<wxMenu> submenu = std::move(open.back());
        open.pop_back();
        open.back()->AppendSubMenu(submenu.release(), submenuLabels.back(), wxEmptyString);
        submenuLabels.pop_back();
        break;
      }
    }
  }
  return open.front().release();
}

void CFrame::BuildMenus() {
  auto* menuBar = new wxMenuBar();
  SetMenuBar(menuBar);
  const std::vector<SMenu>& menus = GetMenus();
  for (int index = 0; index < static_cast<int>(menus.size()); ++index) {
    menuBar->Append(BuildMenu(index), menus[index].title);
  }
}
