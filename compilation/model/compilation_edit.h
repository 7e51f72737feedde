#pragma once

// The editing commands on the tree, free of the window: new folder, rename,
// remove and move. Files and folders share one name space on a disc, so a new
// name may not be taken by any item of the folder. Operations on items of an
// imported session are recorded in the change list.

#include "compilation/model/change_list.h"
#include "compilation/model/compilation_tree.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace pyrovane::compilation {

enum class EditCheck {
    Accept,      // go ahead
    Ignore,      // nothing to do (empty name, or the name is unchanged)
    InvalidName, // a reserved character, or "." / ".."
    NameTaken,   // another item of the folder has this name
};

EditCheck checkNewFolderName(pugi::xml_node folder, const QString& name);
EditCheck checkRename(pugi::xml_node element, const QString& newName);

// Appends the folder and counts it.
pugi::xml_node makeFolder(CompilationTree& tree, pugi::xml_node parent, const QString& name,
                          const QDateTime& now);

// Renames after checkRename accepted; an imported item gets an "rf"/"rd" row.
void renameItem(pugi::xml_node element, const QString& newName, ChangeList& changes);

// Removes the item with everything below it, lowering the totals by what it
// held; an imported item gets a "df"/"dd" row.
void removeItem(CompilationTree& tree, pugi::xml_node element, ChangeList& changes);

// Moves items into target, skipping the target itself, its ancestors, items of
// an imported session and names the target already holds. Returns how many
// moved.
int moveItems(const std::vector<pugi::xml_node>& items, pugi::xml_node target);

// The disc path an item's row shows in its path column and the change list
// uses: the NodePath of a folder, the source (its disc path) of an imported
// file.
QString discPathOf(pugi::xml_node element);

} // namespace pyrovane::compilation
