#pragma once

// The compilation: one XML document whose element "compilation" (attribute
// name = disc label) holds "dir" and "file" elements to any depth. The very
// same document, saved, is the ".pvfl" compilation file. Element order is the
// order of insertion and the order in which the disc is written.
//
// The running totals are kept up to date by each writer step by step and are
// recounted from the tree only after a load.

#include <QDateTime>
#include <QString>

#include <pugixml.hpp>

#include <cstdint>
#include <optional>

namespace pyrovane::compilation {

// The deepest nesting of folders any file system the discs carry can hold:
// UDF paths have at most 1023 bytes, so no folder lies deeper than 511
// levels (ISO 9660 and Joliet allow less). A compilation file nesting
// deeper is refused when it is loaded, a tree grown deeper when it is
// prepared.
inline constexpr int kMaxFolderDepth = 511;

// The largest size an item of a compilation file may give, and the largest
// sum of them: far beyond any disc, and far from overflowing the 64-bit
// totals however many items add up.
inline constexpr std::int64_t kMaxCompilationBytes = std::int64_t{1} << 62;

// Bytes, folders and files below one folder.
struct FolderSums {
    std::int64_t bytes = 0;
    std::int64_t folders = 0;
    std::int64_t files = 0;
};

class CompilationTree {
public:
    CompilationTree();
    CompilationTree(const CompilationTree&) = delete;
    CompilationTree& operator=(const CompilationTree&) = delete;

    // Replaces the document by a single "compilation" element named "MyISO"
    // and sets the totals to 0.
    void NewCompilation();

    pugi::xml_node RootElement() const { return doc_.document_element(); }
    const pugi::xml_document& document() const { return doc_; }

    // Replaces the compilation by the one in a ".pvfl" file. A file that is
    // not a well-formed compilation leaves this compilation exactly as it
    // was and returns the reason.
    std::optional<QString> LoadCompilation(const QString& fileName);

    // Sets the root's name to discName and writes the document (UTF-8, no
    // declaration, no indentation). The file is replaced only once it has
    // been written completely. Returns the error text on failure.
    std::optional<QString> SaveCompilation(const QString& fileName, const QString& discName);

    // "\" + name for each element from below the root down to node; empty for
    // the root.
    static QString NodePath(pugi::xml_node node);
    // The first child element of inNode whose name matches, ignoring the case
    // of A to Z only.
    static pugi::xml_node GetNode(const QString& name, pugi::xml_node inNode);
    // The "dir" below node (depth first, document order) whose NodePath is
    // exactly dir; a null node when none is.
    static pugi::xml_node FindGlobalNode(pugi::xml_node node, const QString& dir);
    // Adds the contents of node: every folder and every file, and the bytes
    // of items whose parameter is empty (of every item with countImported,
    // for a tool that never continues a disc and so writes imported items
    // like its own).
    static void SumFolderNode(pugi::xml_node node, FolderSums& sums, bool countImported = false);
    // What the totals hold for one element and everything under it (a folder
    // counts itself).
    static FolderSums ItemTotals(pugi::xml_node element, bool countImported = false);
    // The bytes the files below `node` take on a disc of `blockSize`-byte
    // blocks: each file whole blocks, at least one unless it is empty
    // (imported files only with countImported, as SumFolderNode counts).
    static std::int64_t DataBlockBytes(pugi::xml_node node, bool countImported = false,
                                       std::int64_t blockSize = 2048);
    // The first folder below `node` (in document order) that lies deeper
    // than `limit` levels; a null node when none does.
    static pugi::xml_node FolderDeeperThan(pugi::xml_node node, int limit);
    // ItemTotals by this compilation's rule.
    FolderSums totalsOf(pugi::xml_node element) const
    {
        return ItemTotals(element, countsImportedBytes);
    }

    // Adds the contents of node to the totals without resetting them.
    void CountCompilation(pugi::xml_node node);
    void ResetTotals() { int_TotalSize = int_TotalFiles = int_TotalFolders = 0; }
    void AddTotals(const FolderSums& sums);
    void SubtractTotals(const FolderSums& sums);

    // New elements with every attribute in the order the file format keeps.
    static pugi::xml_node AppendDir(pugi::xml_node parent, const QString& name,
                                    const QDateTime& date, bool hidden,
                                    const QString& parameter = QString());
    static pugi::xml_node AppendFile(pugi::xml_node parent, const QString& name,
                                     const QDateTime& date, bool hidden, std::int64_t size,
                                     const QString& source, const QString& parameter = QString());

    // Attribute access as text.
    static QString attr(pugi::xml_node node, const char* name);
    static void setAttr(pugi::xml_node node, const char* name, const QString& value);
    static std::int64_t sizeOf(pugi::xml_node node);
    static bool isDir(pugi::xml_node node);

    // The byte rule of the totals, of CountCompilation and of totalsOf:
    // false leaves the bytes of imported items ("m", already on the disc)
    // out; true counts every item.
    bool countsImportedBytes = false;

    std::int64_t int_TotalSize = 0;
    std::int64_t int_TotalFolders = 0;
    std::int64_t int_TotalFiles = 0;

private:
    pugi::xml_document doc_;
};

// Checks a parsed document against the compilation format; the reason when
// it does not hold.
std::optional<QString> validateCompilationDocument(const pugi::xml_document& doc);

} // namespace pyrovane::compilation
