// Times the disc verifier's walk of a virtual DVD+R holding the engine
// benchmark's tree (the real window: Verify pressed, the result box
// answered) against `7z t` of the same disc exported with pyrovane-vrec,
// and prints the time ratio (walk / 7z; at most 1.0 means the walk reads
// the disc no slower than 7z tests its image).
//
//   prooflin_bench FOLDER [--mb MEGABYTES] [--files N] [--runs R]
//
// By default 2048 MB in 64 files, the best of 5 runs.
//
// The tree is kept in FOLDER between runs of the same size; the disc and
// its export are made anew and removed at the end. Both sides read files
// the page cache holds, put there the same way: each is dropped from the
// cache and read once right before its timed run.

#include "bench/support/bench_tree.h"
#include "utilities/prooflin/prooflin_main.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;

QString q(const fsys::path& p) { return QString::fromStdString(p.string()); }

bool run(const QString& program, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAll().constData());
        return false;
    }
    if (out != nullptr)
        *out = QString::fromUtf8(p.readAll());
    return true;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One verification in the verifier's window, timed from the first file the
// walk meets to the result box (the disc-reading wait and the progress
// window's start-up delay are not the walk); -1 when it did not succeed.
double walk(int expectedFiles)
{
    pyrovane::prooflin::Tfrm_Main w;
    w.FormCreate();
    w.show();
    if (!QTest::qWaitFor([&] { return w.cb_Drive->count() > 0 && QApplication::activeModalWidget() == nullptr; },
                         30000))
        return -1;
    QString result;
    std::optional<std::chrono::steady_clock::time_point> start, end;
    // Every millisecond, also inside the walk's own event processing: the
    // times are taken within a millisecond of the first file and of the box.
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!start && w.int_Files > 0)
            start = std::chrono::steady_clock::now();
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            end = std::chrono::steady_clock::now();
            result = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    watch.start();
    w.btn_VerifyClick();
    if (!start || !end)
        return -1;
    const double s = std::chrono::duration<double>(*end - *start).count();
    if (!result.startsWith("Verify process completed successfully") || w.int_Files != expectedFiles) {
        std::fprintf(stderr, "walk failed: %s (%d files)\n", qPrintable(result), w.int_Files);
        return -1;
    }
    return s;
}

// Puts a file in the page cache as a read puts it there: its cached pages
// are written out and dropped, then it is read once. A file just written
// (the disc by pyrovane-vrec insert, the export by export) reads back from
// the cache up to twice as slowly as one the cache took in by reading, so
// both sides are timed over files cached the same way.
void warm(const fsys::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    std::vector<char> block(1 << 20);
    while (::read(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

double sevenZipTest(const fsys::path& image)
{
    const auto start = std::chrono::steady_clock::now();
    if (!run("7z", {"t", "-bd", q(image)}))
        return -1;
    return seconds(start);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: prooflin_bench FOLDER [--mb MEGABYTES] [--files N] [--runs R]\n");
        return 2;
    }
    const fsys::path folder = fsys::absolute(argv[1]);
    pyrovane::bench::TreeOptions options;
    options.megabytes = 2048;
    options.runs = 5; // page-cache reads vary with the load of the machine: the best of five
    if (!pyrovane::bench::parseTreeOptions(argc, argv, options)) {
        std::fprintf(stderr, "prooflin_bench: sizes must be positive\n");
        return 2;
    }
    const uint64_t mb = options.megabytes;
    const int files = options.files, runs = options.runs;
    const fsys::path tree = folder / "tree";
    pyrovane::bench::makeTree(tree, mb, files);
    int treeFiles = 0; // the tree's files and its stamp
    for (const auto& e : fsys::recursive_directory_iterator(tree))
        treeFiles += e.is_regular_file() ? 1 : 0;

    // The disc: the tree as an ISO 9660 image with Joliet and Rock Ridge on
    // a virtual DVD+R of its own size class, and its export.
    const fsys::path recorders = folder / "recorders", image = folder / "disc.iso", exported = folder / "export.iso";
    const QString vrec = QStringLiteral(PYROVANE_VREC);
    fsys::remove_all(recorders);
    fsys::create_directories(recorders);
    fsys::create_directories(folder / "appdata");
    if (!run("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-o", q(image), q(tree)})
        || !run(vrec, {"create", q(recorders), "E"})
        || !run(vrec, {"insert", q(recorders / "E"), mb > 4000 ? "DVD+R-DL" : "DVD+R", "--from", q(image)}))
        return 1;
    fsys::remove(image);
    fsys::remove(exported);
    if (!run(vrec, {"export", q(recorders / "E"), q(exported)}))
        return 1;
    qputenv("APPDATA", (folder / "appdata").c_str());
    qputenv("PYROVANE_VIRTUAL_RECORDERS", recorders.c_str());

    const fsys::path sectors = recorders / "E" / "medium" / "sectors.bin";
    double bestWalk = 1e18, bestSeven = 1e18;
    for (int r = 0; r < runs; ++r) {
        warm(sectors);
        const double w = walk(treeFiles);
        warm(exported);
        const double s = sevenZipTest(exported);
        if (w < 0 || s < 0)
            return 1;
        std::printf("run %d: walk %.2f s, 7z %.2f s\n", r + 1, w, s);
        bestWalk = std::min(bestWalk, w);
        bestSeven = std::min(bestSeven, s);
    }
    std::printf("disc %llu MB in %d files, best of %d runs\n", static_cast<unsigned long long>(mb), files, runs);
    std::printf("prooflin walk: %.2f s (%.0f MB/s)\n", bestWalk, static_cast<double>(mb) / bestWalk);
    std::printf("7z t export:   %.2f s (%.0f MB/s)\n", bestSeven, static_cast<double>(mb) / bestSeven);
    std::printf("time ratio walk/7z: %.2f (target <= 1.00)\n", bestWalk / bestSeven);
    fsys::remove(exported);
    fsys::remove_all(recorders);
    return 0;
}
