/*
 * Keeps a disc's folders and files as an XML tree, with running totals of bytes, folders and files
 * beside it. Loading parses and checks a file in a separate document and only then replaces the
 * tree and recounts; saving writes the same tree back out. The static helpers read, search, sum
 * and append elements without touching the totals, so whoever changes the tree must pair the
 * change with AddTotals or SubtractTotals. Walks over whole subtrees use an explicit stack instead
 * of recursion, so that deep nesting cannot exhaust the call stack.
 */
#include "compilation/model/compilation_tree.h"

#include "compilation/model/item_date.h"
#include "compilation/model/item_names.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <vector>

namespace pyrovane::compilation {

namespace {

QByteArray utf8(const QString& s) { return s.toUtf8(); }

// A size attribute's value: decimal digits only, at most 19 of them (which
// always fit an unsigned 64-bit number); nothing for any other text.
std::optional<std::uint64_t> decimalSize(const char* text)
{
    const std::size_t n = std::strlen(text);
    if (n == 0 || n > 19)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        // Moves the digits read so far up one decimal place and adds the next: "42" goes 0, 4, 42.
        value = value * 10 + std::uint64_t(text[i] - '0');
    }
    return value;
}

} // namespace

CompilationTree::CompilationTree() { NewCompilation(); }

// Resetting the document destroys its nodes, so pugi::xml_node handles taken earlier, such as
// those held in list rows, must not be used afterwards.
void CompilationTree::NewCompilation()
{
    doc_.reset();
    doc_.append_child("compilation").append_attribute("name") = "MyISO";
    ResetTotals();
}

// A missing attribute reads as an empty string, so callers cannot tell it from one that is present
// but empty.
QString CompilationTree::attr(pugi::xml_node node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

void CompilationTree::setAttr(pugi::xml_node node, const char* name, const QString& value)
{
    // Changes an existing attribute in place, which keeps its position; only a missing one is
    // appended at the end.
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(utf8(value).constData());
}

std::int64_t CompilationTree::sizeOf(pugi::xml_node node)
{
    return node.attribute("size").as_llong(0);
}

// Tests the tag name alone: an element with a different tag is treated as a file by the callers.
bool CompilationTree::isDir(pugi::xml_node node) { return std::strcmp(node.name(), "dir") == 0; }

// Climbs towards the root, putting each name in front of the path. The loop ends at the top
// element because its parent is the document node, not an element, so the disc label stays out: B
// inside A below the root gives "\A\B".
QString CompilationTree::NodePath(pugi::xml_node node)
{
    QString path;
    for (pugi::xml_node n = node; n && n.parent() && n.parent().type() == pugi::node_element;
         n = n.parent())
        path.prepend(QLatin1Char('\\') + attr(n, "name"));
    return path;
}

// Looks at direct children only, files and folders alike, since both share one name space within a
// folder.
pugi::xml_node CompilationTree::GetNode(const QString& name, pugi::xml_node inNode)
{
    for (pugi::xml_node child = inNode.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && namesMatch(attr(child, "name"), name))
            return child;
    }
    return {};
}

pugi::xml_node CompilationTree::FindGlobalNode(pugi::xml_node node, const QString& dir)
{
    // A folder path names at most one folder per level, so each level is
    // searched for the one child whose name is that path component.
    if (!dir.startsWith(QLatin1Char('\\')))
        return {};
    const QStringList parts = dir.mid(1).split(QLatin1Char('\\'));
    pugi::xml_node current = node;
    for (const QString& part : parts) {
        // Compared byte for byte in UTF-8, so case matters here, unlike in GetNode. For "\A\B" the
        // parts are "A" and "B", and B is searched for only inside the folder found for A.
        const QByteArray wanted = utf8(part);
        pugi::xml_node next;
        for (pugi::xml_node child = current.child("dir"); child;
             child = child.next_sibling("dir")) {
            if (std::strcmp(child.attribute("name").value(), wanted.constData()) == 0) {
                next = child;
                break;
            }
        }
        if (!next)
            return {};
        current = next;
    }
    return current == node ? pugi::xml_node() : current;
}

namespace {

// Any non-empty parameter marks an item as imported here; the value is not compared with "m".
bool countsBytes(pugi::xml_node element, bool countImported)
{
    return countImported || *element.attribute("parameter").value() == '\0';
}

} // namespace

namespace {

// Every item element below `node`, on a stack of its own (no recursion).
template <typename Visit>
void forEachItemBelow(pugi::xml_node node, Visit visit)
{
    // The starting node is not visited itself. All children of one folder are visited before the
    // contents of any subfolder, and the subfolder pushed last is opened first, so the visits are
    // not in document order; use this only where order does not matter, as in sums.
    std::vector<pugi::xml_node> pending{node};
    while (!pending.empty()) {
        const pugi::xml_node folder = pending.back();
        pending.pop_back();
        for (pugi::xml_node child = folder.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element)
                continue;
            visit(child);
            if (CompilationTree::isDir(child))
                pending.push_back(child);
        }
    }
}

} // namespace

// Adds to the values already in sums and never clears them, so a caller can preset or accumulate.
// Imported items are still counted as files and folders even when their bytes are left out.
void CompilationTree::SumFolderNode(pugi::xml_node node, FolderSums& sums, bool countImported)
{
    forEachItemBelow(node, [&](pugi::xml_node child) {
        if (countsBytes(child, countImported))
            sums.bytes += sizeOf(child);
        ++(isDir(child) ? sums.folders : sums.files);
    });
}

std::int64_t CompilationTree::DataBlockBytes(pugi::xml_node node, bool countImported, std::int64_t blockSize)
{
    std::int64_t bytes = 0;
    forEachItemBelow(node, [&](pugi::xml_node child) {
        // Rounds up to whole blocks. With 2048-byte blocks a size of 0 takes 0 bytes, 1 takes 2048
        // and 2049 takes 4096; a negative size is treated as 0. blockSize must be above 0, as it
        // is the divisor.
        if (!isDir(child) && countsBytes(child, countImported))
            bytes += (std::max<std::int64_t>(0, sizeOf(child)) + blockSize - 1) / blockSize * blockSize;
    });
    return bytes;
}

// Levels are counted from node, whose direct children are at level 1. With a limit of 1 those
// children pass and a folder inside one of them, at level 2, is returned.
pugi::xml_node CompilationTree::FolderDeeperThan(pugi::xml_node node, int limit)
{
    // Iterative: the trees this looks at may be deeper than any stack.
    std::vector<std::pair<pugi::xml_node, int>> pending{{node, 0}};
    while (!pending.empty()) {
        const auto [folder, level] = pending.back();
        pending.pop_back();
        // Pushes the children from last to first, so that the stack gives back the first one
        // first.
        for (pugi::xml_node child = folder.last_child(); child; child = child.previous_sibling()) {
            if (child.type() != pugi::node_element || !isDir(child))
                continue;
            if (level + 1 > limit)
                return child;
            pending.emplace_back(child, level + 1);
        }
    }
    return {};
}

FolderSums CompilationTree::ItemTotals(pugi::xml_node element, bool countImported)
{
    FolderSums sums;
    if (isDir(element)) {
        sums.folders = 1;
        SumFolderNode(element, sums, countImported);
    } else {
        sums.files = 1;
        if (countsBytes(element, countImported))
            sums.bytes = sizeOf(element);
    }
    return sums;
}

// Leaves out node itself, so the root does not count as a folder. Because this adds to the totals,
// a full recount needs ResetTotals first.
void CompilationTree::CountCompilation(pugi::xml_node node)
{
    FolderSums sums;
    SumFolderNode(node, sums, countsImportedBytes);
    AddTotals(sums);
}

void CompilationTree::AddTotals(const FolderSums& sums)
{
    int_TotalSize += sums.bytes;
    int_TotalFolders += sums.folders;
    int_TotalFiles += sums.files;
}

// The sums must be taken by the same countsImportedBytes setting as when the item was added, or
// the byte total drifts. Take them while the element is still in the tree, as they are read from
// it.
void CompilationTree::SubtractTotals(const FolderSums& sums)
{
    int_TotalSize -= sums.bytes;
    int_TotalFolders -= sums.folders;
    int_TotalFiles -= sums.files;
}

namespace {

// Every element gets its attributes in the order of the file format.
pugi::xml_node appendItem(pugi::xml_node parent, const char* tag, const QString& name,
                          const QDateTime& date, bool hidden, std::int64_t size,
                          const QString& parameter)
{
    // The append order fixes the attribute order in the saved file, so new attributes should not
    // be slipped in between. Only the tree changes here; the totals are left to the caller.
    pugi::xml_node e = parent.append_child(tag);
    e.append_attribute("name") = utf8(name).constData();
    e.append_attribute("date") = utf8(formatItemDate(date)).constData();
    e.append_attribute("parameter") = utf8(parameter).constData();
    e.append_attribute("priority") = "0";
    e.append_attribute("hidden") = hidden ? "1" : "0";
    e.append_attribute("size") = static_cast<long long>(size);
    return e;
}

} // namespace

pugi::xml_node CompilationTree::AppendDir(pugi::xml_node parent, const QString& name,
                                          const QDateTime& date, bool hidden,
                                          const QString& parameter)
{
    return appendItem(parent, "dir", name, date, hidden, 0, parameter);
}

pugi::xml_node CompilationTree::AppendFile(pugi::xml_node parent, const QString& name,
                                           const QDateTime& date, bool hidden,
                                           std::int64_t size, const QString& source,
                                           const QString& parameter)
{
    pugi::xml_node e = appendItem(parent, "file", name, date, hidden, size, parameter);
    e.append_attribute("source") = utf8(source).constData();
    return e;
}

std::optional<QString> validateCompilationDocument(const pugi::xml_document& doc)
{
    pugi::xml_node root;
    // Comments and other non-element nodes beside the top element are skipped; only a second
    // element is refused.
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (root)
            return QStringLiteral("The file holds more than one top element.");
        root = n;
    }
    if (!root || std::strcmp(root.name(), "compilation") != 0)
        return QStringLiteral("The file is not a Pyrovane file list.");
    if (!root.attribute("name"))
        return QStringLiteral("The compilation has no name.");

    static const char* const common[] = {"name", "date", "parameter", "priority", "hidden", "size"};
    // Iterative walk: a hostile file may nest elements deeper than any stack.
    std::vector<std::pair<pugi::xml_node, int>> pending{{root, 0}};
    std::int64_t total = 0;
    while (!pending.empty()) {
        const auto [folder, level] = pending.back();
        pending.pop_back();
        for (pugi::xml_node e = folder.first_child(); e; e = e.next_sibling()) {
            if (e.type() != pugi::node_element)
                continue;
            const bool dir = std::strcmp(e.name(), "dir") == 0;
            const bool file = std::strcmp(e.name(), "file") == 0;
            if (!dir && !file)
                return QStringLiteral("Unknown element \"%1\".").arg(QString::fromUtf8(e.name()));
            // Files are not put on the stack, so elements inside one would go unchecked; they are
            // refused here instead.
            if (file && e.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; }))
                return QStringLiteral("A file element holds other elements.");
            for (const char* a : common)
                if (!e.attribute(a))
                    return QStringLiteral("An element lacks the attribute \"%1\".")
                        .arg(QLatin1String(a));
            if (file && !e.attribute("source"))
                return QStringLiteral("A file element lacks the attribute \"source\".");
            const QString name = QString::fromUtf8(e.attribute("name").value());
            if (!isStorableName(name))
                return QStringLiteral("The item name \"%1\" is not a valid name.").arg(name);
            const std::optional<std::uint64_t> bytes = decimalSize(e.attribute("size").value());
            if (!bytes)
                return QStringLiteral("The size of \"%1\" is not a number of bytes.").arg(name);
            // Compared while still unsigned: 19 digits can exceed the signed 64-bit range, so the
            // conversion below must come after this check.
            if (*bytes > std::uint64_t(kMaxCompilationBytes))
                return QStringLiteral("The size of \"%1\" is larger than any disc can hold.").arg(name);
            const auto size = static_cast<std::int64_t>(*bytes);
            // Both below 2^62: the sum cannot overflow before it is checked.
            total += size;
            if (total > kMaxCompilationBytes)
                return QStringLiteral("The sizes of the file list add up to more than any disc can hold.");
            if (dir) {
                // Items directly below the root are at level 1, so a folder at level 511 is
                // accepted and one at 512 is refused. Checking before the push also bounds how
                // deep the walk goes.
                if (level + 1 > kMaxFolderDepth)
                    return QStringLiteral("The file list nests folders deeper than a disc can hold (%1 levels).")
                        .arg(kMaxFolderDepth);
                pending.emplace_back(e, level + 1);
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> CompilationTree::LoadCompilation(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Unable to read the file: %1").arg(file.errorString());
    const QByteArray content = file.readAll();
    // readAll cannot report a failure through its result, so the error state is checked
    // separately; otherwise a partly read file would go on to the parser.
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("Unable to read the file: %1").arg(file.errorString());

    pugi::xml_document loaded;
    const pugi::xml_parse_result parsed = loaded.load_buffer(
        content.constData(), static_cast<std::size_t>(content.size()), pugi::parse_default,
        pugi::encoding_auto);
    if (!parsed)
        return QStringLiteral("The file is not well-formed XML (%1 at offset %2).")
            .arg(QString::fromUtf8(parsed.description()))
            .arg(parsed.offset);
    // Every check works on the local document, so each return up to here leaves the current tree
    // and its totals as they were.
    if (auto problem = validateCompilationDocument(loaded))
        return problem;

    doc_.reset();
    // Copies only the top element, so comments and other nodes beside it are dropped and not
    // written by a later save.
    doc_.append_copy(loaded.document_element());
    // The totals must be cleared before the count, which would otherwise add the new contents to
    // those of the replaced tree.
    ResetTotals();
    CountCompilation(RootElement());
    return std::nullopt;
}

std::optional<QString> CompilationTree::SaveCompilation(const QString& fileName,
                                                        const QString& discName)
{
    // The name is set before the file is opened, so the tree keeps the new label even when saving
    // fails.
    setAttr(RootElement(), "name", discName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    struct Writer : pugi::xml_writer {
        QSaveFile& out;
        bool failed = false;
        explicit Writer(QSaveFile& f) : out(f) {}
        void write(const void* data, std::size_t size) override
        {
            // The pugixml callback returns nothing, so a short write is remembered in the flag and
            // later chunks are skipped; the flag is examined once save has returned.
            if (!failed && out.write(static_cast<const char*>(data), qint64(size)) != qint64(size))
                failed = true;
        }
    } writer(file);
    doc_.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    if (writer.failed) {
        // The text is fetched before cancelWriting, so that it describes the write that failed.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // QSaveFile writes to a temporary file and puts it in place of the target only here, so an
    // earlier failure leaves the existing file untouched.
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace pyrovane::compilation
