/*
 * Compares item names and decides which names an item may have. Typed names go through the strict
 * check with a reason for refusal, while names from a compilation file only have to form one path
 * component.
 */
#include "compilation/model/item_names.h"

namespace pyrovane::compilation {

QString foldAZ(const QString& name)
{
    QString folded = name;
    for (QChar& c : folded) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            c = QChar(char16_t(u + (u'a' - u'A')));
    }
    return folded;
}

bool namesMatch(const QString& a, const QString& b)
{
    // Folding A to Z swaps one code unit for another, so names of different length can never
    // match.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + (u'a' - u'A'));
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + (u'a' - u'A'));
        if (x != y)
            return false;
    }
    return true;
}

bool hasReservedCharacter(const QString& name)
{
    static const QString reserved = QStringLiteral("\"*/:<>?\\|");
    for (QChar c : name)
        if (reserved.contains(c))
            return true;
    return false;
}

NameProblem checkTypedName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return NameProblem::Empty;
    if (hasReservedCharacter(name))
        return NameProblem::Reserved;
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return NameProblem::DotName;
    return NameProblem::Ok;
}

bool isStorableName(const QString& name)
{
    // Looser than checkTypedName: names such as "a:b" or a single blank pass here, because neither
    // can lead out of its folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/'));
}

} // namespace pyrovane::compilation
