/*
 * Checks and carries out edits of the compilation tree: new folder, rename, remove and move. The
 * check functions change nothing and the editing functions do not call them, so a caller has to
 * check first. Renaming or removing an item whose "parameter" is "m" also adds a change list
 * entry; moving leaves such items where they are.
 */
#include "compilation/model/compilation_edit.h"

#include "compilation/model/item_names.h"

namespace pyrovane::compilation {

namespace {

// An empty except leaves no child out of the comparison.
bool siblingHasName(pugi::xml_node folder, const QString& name, pugi::xml_node except)
{
    for (pugi::xml_node c = folder.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && c != except
            && namesMatch(CompilationTree::attr(c, "name"), name))
            return true;
    return false;
}

EditCheck checkName(const QString& name)
{
    switch (checkTypedName(name)) {
    case NameProblem::Empty: return EditCheck::Ignore;
    case NameProblem::Reserved:
    case NameProblem::DotName: return EditCheck::InvalidName;
    case NameProblem::Ok: break;
    }
    return EditCheck::Accept;
}

} // namespace

EditCheck checkNewFolderName(pugi::xml_node folder, const QString& name)
{
    const EditCheck c = checkName(name);
    if (c != EditCheck::Accept)
        return c;
    return siblingHasName(folder, name, {}) ? EditCheck::NameTaken : EditCheck::Accept;
}

EditCheck checkRename(pugi::xml_node element, const QString& newName)
{
    const EditCheck c = checkName(newName);
    if (c != EditCheck::Accept)
        return c;
    // Only an identical name counts as no change. The element is left out of the sibling search,
    // so a new name that matches just its own old one is accepted.
    if (newName == CompilationTree::attr(element, "name"))
        return EditCheck::Ignore;
    return siblingHasName(element.parent(), newName, element) ? EditCheck::NameTaken
                                                               : EditCheck::Accept;
}

pugi::xml_node makeFolder(CompilationTree& tree, pugi::xml_node parent, const QString& name,
                          const QDateTime& now)
{
    ++tree.int_TotalFolders;
    return CompilationTree::AppendDir(parent, name, now, false);
}

QString discPathOf(pugi::xml_node element)
{
    return CompilationTree::isDir(element) ? CompilationTree::NodePath(element)
                                           : CompilationTree::attr(element, "source");
}

void renameItem(pugi::xml_node element, const QString& newName, ChangeList& changes)
{
    const bool imported = CompilationTree::attr(element, "parameter") == QLatin1String("m");
    // Read before the name is set, because a folder's path follows from its name; the entry needs
    // both the old and the new path.
    const QString oldPath = discPathOf(element);
    CompilationTree::setAttr(element, "name", newName);
    if (imported)
        changes.push_back({oldPath,
                           CompilationTree::isDir(element) ? QStringLiteral("rd") : QStringLiteral("rf"),
                           CompilationTree::NodePath(element)});
}

void removeItem(CompilationTree& tree, pugi::xml_node element, ChangeList& changes)
{
    if (CompilationTree::attr(element, "parameter") == QLatin1String("m"))
        changes.push_back({discPathOf(element),
                           CompilationTree::isDir(element) ? QStringLiteral("dd") : QStringLiteral("df"),
                           CompilationTree::attr(element, "name")});
    // Entry and totals are taken while the element still exists; remove_child destroys it with its
    // whole subtree.
    tree.SubtractTotals(tree.totalsOf(element));
    element.parent().remove_child(element);
}

int moveItems(const std::vector<pugi::xml_node>& items, pugi::xml_node target)
{
    int moved = 0;
    for (pugi::xml_node item : items) {
        if (!item || item == target
            || CompilationTree::attr(item, "parameter") == QLatin1String("m"))
            continue;
        bool intoItself = false;
        // Climbs from the target to the root: with target a/b, item a is met on the way and stays,
        // as a folder cannot go inside itself.
        for (pugi::xml_node n = target; n; n = n.parent())
            if (n == item)
                intoItself = true;
        // Nothing is excepted, so an item already in target finds itself and stays. Of two items
        // with the same name the first moves and the second then finds it there.
        if (intoItself || siblingHasName(target, CompilationTree::attr(item, "name"), {}))
            continue;
        if (target.append_move(item))
            ++moved;
    }
    return moved;
}

} // namespace pyrovane::compilation
