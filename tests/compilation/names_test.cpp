/*
 * Pins down the rules for item names: when two names match, which names a user may type, and which
 * may be stored. The tests share no state, so they can run in any order. The typed rule and the
 * storable rule are not the same: "what?" fails the first and passes the second.
 */
#include "compilation/model/item_names.h"

#include <gtest/gtest.h>

using namespace pyrovane::compilation;

TEST(ItemNames, MatchingFoldsOnlyAtoZ)
{
    struct Row { const char16_t* a; const char16_t* b; bool same; };
    const Row rows[] = {
        {u"README.TXT", u"readme.txt", true},
        {u"Docs", u"dOCS", true},
        {u"\u00C4", u"\u00E4", false},          // Ä / ä: not folded
        {u"I", u"\u0131", false},               // dotless i is not I
        {u"stra\u00DFe", u"STRASSE", false},    // no full case folding
        {u"a.txt", u"a.txt ", false},
        {u"", u"", true},
        {u"[x]", u"{x}", false},                // '[' and '{' differ by 0x20 but are not letters
    };
    // Each pair goes through namesMatch and through a comparison of folded copies, so the two ways
    // of matching cannot drift apart.
    for (const Row& r : rows) {
        const QString a = QString::fromUtf16(r.a), b = QString::fromUtf16(r.b);
        EXPECT_EQ(namesMatch(a, b), r.same) << a.toStdString() << " / " << b.toStdString();
        EXPECT_EQ(foldAZ(a) == foldAZ(b), r.same) << a.toStdString();
    }
}

TEST(ItemNames, TypedNameRules)
{
    struct Row { const char* name; NameProblem problem; };
    // Blanks alone count as empty, while blanks around text are kept and allowed. "." and ".." are
    // refused only as whole names, so "..." and ".hidden" pass.
    const Row rows[] = {
        {"photos", NameProblem::Ok},
        {" two blanks ", NameProblem::Ok},
        {"   ", NameProblem::Empty},
        {"", NameProblem::Empty},
        {".", NameProblem::DotName},
        {"..", NameProblem::DotName},
        {"...", NameProblem::Ok},
        {".hidden", NameProblem::Ok},
        {"a/b", NameProblem::Reserved},
        {"a\\b", NameProblem::Reserved},
        {"what?", NameProblem::Reserved},
        {"x*", NameProblem::Reserved},
        {"a:b", NameProblem::Reserved},
        {"<a>", NameProblem::Reserved},
        {"pipe|", NameProblem::Reserved},
        {"say \"hi\"", NameProblem::Reserved},
    };
    for (const Row& r : rows)
        EXPECT_EQ(checkTypedName(QString::fromUtf8(r.name)), r.problem) << r.name;
}

TEST(ItemNames, StorableNamesAreOneComponent)
{
    EXPECT_TRUE(isStorableName(QStringLiteral("a b.txt")));
    EXPECT_TRUE(isStorableName(QStringLiteral("what?")));   // typed-name rule, not a path rule
    EXPECT_FALSE(isStorableName(QStringLiteral("")));
    EXPECT_FALSE(isStorableName(QStringLiteral(".")));
    EXPECT_FALSE(isStorableName(QStringLiteral("..")));
    // A backslash has to count as a separator too, or this name would pass as one component.
    EXPECT_FALSE(isStorableName(QStringLiteral("..\\etc")));
    EXPECT_FALSE(isStorableName(QStringLiteral("../etc")));
}
