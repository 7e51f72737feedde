// Adds a generated tree through the adding walk, saves and loads it as a
// file list and fills the rows of its largest folder, for 10,000 and 100,000
// files, in one folder and spread over folders (100 and 1,000), and once more
// with every file of the single folder dropped as a path of its own (the
// name check of each dropped item). Prints the times and the ratio of the big
// run to the small one; the ratio may be at most 12 (linear growth is 10).
//
// Usage: compilation_bench [work folder]   (default: the system temp folder)

#include "compilation/compilation_list_model.h"
#include "compilation/model/adding_walk.h"
#include "compilation/model/compilation_row.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace pyrovane::compilation;

namespace {

struct Times {
    double add = 0, save = 0, load = 0, fill = 0;
    double total() const { return add + save + load + fill; }
};

void makeTree(const fs::path& root, int files, int folders)
{
    fs::remove_all(root);
    for (int d = 0; d < folders; ++d)
        fs::create_directories(root / ("folder" + std::to_string(d)));
    if (folders == 0)
        fs::create_directories(root);
    for (int i = 0; i < files; ++i) {
        const fs::path dir = folders == 0 ? root : root / ("folder" + std::to_string(i % folders));
        std::ofstream(dir / ("file" + std::to_string(i) + ".dat")) << i;
    }
}

double ms(QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

Times run(const fs::path& work, const QStringList& dropped, const QString& list)
{
    Times times;
    CompilationTree tree;
    ChangeList changes;
    QElapsedTimer t;
    t.start();
    AddingWalk walk(tree, changes);
    walk.run(tree.RootElement(), dropped);
    times.add = ms(t);

    t.restart();
    if (auto e = tree.SaveCompilation(list, QStringLiteral("Backup")))
        std::fprintf(stderr, "save failed: %s\n", qPrintable(*e));
    times.save = ms(t);

    CompilationTree loaded;
    t.restart();
    if (auto e = loaded.LoadCompilation(list))
        std::fprintf(stderr, "load failed: %s\n", qPrintable(*e));
    times.load = ms(t);
    if (loaded.int_TotalFiles != tree.int_TotalFiles)
        std::fprintf(stderr, "loaded %lld files of %lld\n", (long long)loaded.int_TotalFiles,
                     (long long)tree.int_TotalFiles);

    // The largest folder: the one with the most children.
    pugi::xml_node largest = loaded.RootElement();
    std::size_t most = 0;
    std::vector<pugi::xml_node> pending{loaded.RootElement()};
    while (!pending.empty()) {
        pugi::xml_node n = pending.back();
        pending.pop_back();
        std::size_t count = 0;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            ++count;
            if (CompilationTree::isDir(c))
                pending.push_back(c);
        }
        if (count > most) {
            most = count;
            largest = n;
        }
    }
    CompilationListModel model;
    t.restart();
    std::vector<CompilationRow> rows = rowsOf(largest);
    sortRows(rows, ColName, false);
    model.setRows(std::move(rows));
    times.fill = ms(t);
    (void)work;
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path base = (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "pyrovane-compilation-bench";
    fs::create_directories(base);
    const QString list = QString::fromStdString((base / "list.pvfl").string());

    struct Case { const char* name; int folders; bool eachFileDropped; };
    const Case cases[] = {{"one folder", 0, false}, {"spread over folders", -1, false},
                          {"one folder, each file dropped", 0, true}};
    bool ok = true;
    std::printf("%-32s %8s %10s %10s %10s %10s %10s\n", "case", "files", "add ms", "save ms", "load ms",
                "fill ms", "total ms");
    for (const Case& c : cases) {
        Times small, big;
        for (int files : {10000, 100000}) {
            const int folders = c.folders < 0 ? files / 100 : c.folders;
            const fs::path tree = base / "tree";
            makeTree(tree, files, folders);
            QStringList dropped;
            if (c.eachFileDropped)
                for (const auto& e : fs::directory_iterator(tree))
                    dropped << QString::fromStdString(e.path().string());
            else
                dropped << QString::fromStdString(tree.string());
            // The best of three runs: the first one also warms the caches.
            Times t = run(base, dropped, list);
            for (int again = 0; again < 2; ++again) {
                const Times next = run(base, dropped, list);
                if (next.total() < t.total())
                    t = next;
            }
            (files == 10000 ? small : big) = t;
            std::printf("%-32s %8d %10.1f %10.1f %10.1f %10.1f %10.1f\n", c.name, files, t.add, t.save,
                        t.load, t.fill, t.total());
        }
        const double ratio = big.total() / small.total();
        std::printf("%-32s ratio 100,000 / 10,000: %.2f (add %.2f, save %.2f, load %.2f, fill %.2f)\n", c.name,
                    ratio, big.add / small.add, big.save / small.save, big.load / small.load, big.fill / small.fill);
        if (ratio > 12.0)
            ok = false;
    }
    fs::remove_all(base);
    std::printf(ok ? "growth is linear (every ratio at most 12)\n" : "FAILED: a ratio is above 12\n");
    return ok ? 0 : 1;
}
