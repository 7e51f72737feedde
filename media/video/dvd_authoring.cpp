/*
 * Writes the XML description of a DVD and runs the external dvdauthor program on it. The
 * description is built in memory, then saved as a whole file, and its folder becomes the program's
 * working directory. RunDvdAuthor finds the program, builds the arguments for either the titles or
 * the table of contents, and waits in short steps so that a stop request is noticed. Problems with
 * the description are thrown as DvdAuthoringError, while problems with the program come back in
 * the DvdAuthorRun result.
 */
#include "media/video/dvd_authoring.h"

#include "media/video/dvd_encoder_options.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>

namespace pyrovane::vidorra {

namespace {

// How long one wait for the program lasts before the stop flag is looked at.
constexpr int kWaitStepMs = 100;
// How many of the program's last lines a failure names.
constexpr int kLastLines = 5;

// Trimming as the description's lines are trimmed: every character up to
// the blank counts as white space.
QString trimmedLine(const QString& line)
{
    // The range from..to is half open, so a line of blanks ends with both equal and gives an empty
    // string. Unlike QString::trimmed, this keeps a no-break space (U+00A0) at either end.
    qsizetype from = 0, to = line.size();
    while (from < to && line[from].unicode() <= 0x20)
        ++from;
    while (to > from && line[to - 1].unicode() <= 0x20)
        --to;
    return line.mid(from, to - from);
}

// The file test is needed because a folder normally carries the executable permission too.
bool isRunnable(const QString& file)
{
    const QFileInfo info(file);
    return info.isFile() && info.isExecutable();
}

QString lastLines(const QString& output)
{
    QStringList lines;
    for (const QString& line : output.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            lines.push_back(t);
    }
    // With 8 non-empty lines the start is 3 and the last five remain; with 3 lines the difference
    // is -2, and the maximum turns it into 0.
    return lines.mid(std::max<qsizetype>(0, lines.size() - kLastLines)).join(u'\n');
}

QString withLastLines(const QString& text, const QString& output)
{
    const QString tail = lastLines(output);
    return tail.isEmpty() ? text : text + QStringLiteral(":\n") + tail;
}

} // namespace

QString XmlEscape(const QString& text)
{
    QString s = text;
    // The ampersand has to go first. Replaced later, it would also hit the entities just inserted,
    // and "<" would end up as "&amp;lt;".
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    s.replace(u'\'', QStringLiteral("&apos;"));
    return s;
}

// Blank entries are dropped before titles are numbered, so the numbers have no gaps. A list with
// nothing left throws, as a titleset needs at least one title.
QByteArray dvdAuthorXml(const QString& workFolder, const QStringList& files)
{
    QStringList titles;
    for (const QString& line : files) {
        const QString t = trimmedLine(line);
        if (!t.isEmpty())
            titles.push_back(t);
    }
    if (titles.isEmpty())
        throw DvdAuthoringError(QStringLiteral("No video files."));
    QString text;
    auto line = [&text](int blanks, const QString& content) {
        text += QString(blanks, u' ') + content + QStringLiteral("\r\n");
    };
    line(0, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    line(0, QStringLiteral("<dvdauthor dest=\"%1\">").arg(XmlEscape(workFolder)));
    line(2, QStringLiteral("<titleset>"));
    line(4, QStringLiteral("<titles>"));
    for (qsizetype k = 0; k < titles.size(); ++k) {
        line(6, QStringLiteral("<pgc>"));
        line(8, QStringLiteral("<vob file=\"%1\"/>").arg(XmlEscape(titles[k])));
        // Titles count from 1 while k counts from 0, so the title after k is k + 2. With three
        // files, title 1 jumps to 2 and title 2 to 3; the last has no jump and playback ends
        // there.
        if (k + 1 < titles.size())
            line(8, QStringLiteral("<post>jump title %1;</post>").arg(k + 2));
        line(6, QStringLiteral("</pgc>"));
    }
    line(4, QStringLiteral("</titles>"));
    line(2, QStringLiteral("</titleset>"));
    line(0, QStringLiteral("</dvdauthor>"));
    // The three bytes are the UTF-8 byte order mark, and every line ends in CR LF.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void WriteDvdAuthorXml(const QString& descriptionPath, const QString& workFolder, const QStringList& files)
{
    // Built before the file is opened, so an empty list throws without touching the disk.
    const QByteArray bytes = dvdAuthorXml(workFolder, files);
    QSaveFile file(descriptionPath);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure at
    // any of the three steps leaves an existing description as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw DvdAuthoringError(QStringLiteral("The authoring description %1 cannot be written: %2")
                                    .arg(QDir::toNativeSeparators(descriptionPath), file.errorString()));
}

QString findDvdAuthor()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/dvdauthor");
    // Without the check for an empty program folder, the path tried would be "/dvdauthor" in the
    // root. A copy beside the program wins over PATH, where the first runnable match is taken.
    if (!QCoreApplication::applicationDirPath().isEmpty() && isRunnable(beside))
        return beside;
    const QString path = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    for (const QString& folder : path.split(u':')) {
        // An empty or relative entry stands for the current folder.
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
            continue;
        const QString candidate = QDir(folder).filePath(QStringLiteral("dvdauthor"));
        if (isRunnable(candidate))
            return candidate;
    }
    return {};
}

QStringList dvdAuthorArguments(const QString& descriptionPath, bool tableOfContents)
{
    // Titles are authored from the description, which names its own destination. The table of
    // contents is a separate run on the output folder, and it needs the titles to be there
    // already.
    if (!tableOfContents)
        return {QStringLiteral("-x"), descriptionPath};
    QString folder = QFileInfo(descriptionPath).path();
    // Trailing slashes are removed, but the size check keeps a lone "/" from becoming empty.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return {QStringLiteral("-o"), folder, QStringLiteral("-T")};
}

// Blocks the calling thread until the program ends, so the stop flag has to be set from another
// thread. A null flag means the run cannot be stopped.
DvdAuthorRun RunDvdAuthor(const QString& descriptionPath, bool tableOfContents, int intPal,
                          const std::atomic<bool>* stopRequested)
{
    DvdAuthorRun run;
    const QString program = findDvdAuthor();
    if (program.isEmpty()) {
        run.error = QStringLiteral("Cannot start dvdauthor. Error: it is neither in the program folder nor in PATH.");
        return run;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(dvdAuthorArguments(descriptionPath, tableOfContents));
    process.setWorkingDirectory(QFileInfo(descriptionPath).path());
    // Without a video format dvdauthor cannot write the table of contents
    // of a disc that has no menus.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIDEO_FORMAT"), isNtscMode(intPal) ? QStringLiteral("NTSC") : QStringLiteral("PAL"));
    process.setProcessEnvironment(env);
    // Error messages join the normal output, so the last lines quoted on failure include them. The
    // null device as input lets the program read end of file instead of waiting for keys.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        run.error = QStringLiteral("Cannot start dvdauthor. Error: %1").arg(process.errorString());
        return run;
    }
    bool stopped = false;
    // A false result means either that 100 ms passed or that the process is no longer running; the
    // state check tells these apart. Output is collected on every round.
    while (!process.waitForFinished(kWaitStepMs)) {
        run.output += QString::fromLocal8Bit(process.readAll());
        if (process.state() == QProcess::NotRunning)
            break;
        if (stopRequested != nullptr && stopRequested->load()) {
            stopped = true;
            process.kill();
            // Waits without limit after the kill, so the process is gone before the function
            // returns.
            process.waitForFinished(-1);
            break;
        }
    }
    run.output += QString::fromLocal8Bit(process.readAll());
    run.exitCode = process.exitCode();
    // The stop is tested first because a killed process also reports an abnormal exit and would
    // otherwise count as a failure.
    if (stopped) {
        run.outcome = DvdAuthorRun::Cancelled;
        run.error = QStringLiteral("dvdauthor was stopped.");
    } else if (process.exitStatus() != QProcess::NormalExit) {
        run.outcome = DvdAuthorRun::Failed;
        run.error = withLastLines(QStringLiteral("dvdauthor ended abnormally"), run.output);
    } else if (run.exitCode != 0) {
        run.outcome = DvdAuthorRun::Failed;
        run.error = withLastLines(QStringLiteral("dvdauthor failed with exit code %1").arg(run.exitCode), run.output);
    } else {
        run.outcome = DvdAuthorRun::Succeeded;
    }
    return run;
}

} // namespace pyrovane::vidorra
