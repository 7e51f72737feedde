#pragma once

// The media tool's table of main-window texts: each row is one lookup in
// the language file (section, key, English default) and the receivers its
// text goes to, each with a fixed suffix. A receiver is named after the
// control or field it sets: "Burn1" (a menu item or menu), "btn_Burn" (a
// button's caption or a label's text), "btn_Paste.hint" (a tool tip),
// "lw_Files.0" (a column title of the file list) or "str_Disc" (a text
// field of the window). The window runs the rows in order once it is shown.

#include <vector>

namespace pyrovane::vidorra {

struct CaptionReceiver {
    const char* name;
    const char* suffix = "";
};

struct CaptionRow {
    const char* section;
    const char* key;
    const char* text; // the default
    std::vector<CaptionReceiver> receivers;
};

const std::vector<CaptionRow>& mainCaptionTable();

} // namespace pyrovane::vidorra
