#pragma once

#include <string>
#include <vector>

namespace telvari {

// The state of the family fuse editors' controls, which their forms only show.
// A label that stands beside a control is shown with it.

// A radio group or a list: its items and the selected one (-1: none).
struct TFamilyChoice {
    bool Visible = true;
    bool Enabled = true;
    std::vector<std::string> Items;
    int Index = -1;
};

// One item of a check list and the template letter it stands for.
struct TFamilyCheckItem {
    char Letter;
    std::string Text;
    bool Checked = false;
};

struct TFamilyCheckList {
    bool Visible = true;
    std::vector<TFamilyCheckItem> Items;
};

struct TFamilyCheck {
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;
};

}  // namespace telvari
