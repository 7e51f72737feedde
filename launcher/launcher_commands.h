#pragma once

#include <QString>

#include <array>

namespace pyrovane::launcher {

// One language-file lookup: section, key, English default.
struct TextKey {
    const char* section;
    const char* key;
    const char* english;
    QString translated() const;
};

enum Category { catData = 0, catMultimedia = 1, catDiscImages = 2, catUtilities = 3 };

// A command of the welcome window: its captions, the tool it starts and the
// image it shows. The menu item, the Icons tile, the category tile and the
// Buttons-layout button of a command run the same handler.
struct LauncherCommand {
    const char* id;          // object-name stem of its controls
    Category category;
    TextKey caption;         // section null: the fixed texts below
    const char* fixedTile;   // Icons tile and button, when not translated
    const char* fixedMenu;   // menu item and category tile, when not translated
    TextKey description;     // Icons tile hint and category tile second line
    const char* program;     // executable in the program folder
    const char* parameter;   // empty: started without argument
    int imageIndex;          // index in the image lists
    const char* themeIcon;   // freedesktop name for the Classic set
};

extern const std::array<LauncherCommand, 16> kCommands;

// Category buttons, in the order of their index.
extern const std::array<TextKey, 4> kCategoryCaptions;

} // namespace pyrovane::launcher
