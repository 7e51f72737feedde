// The image tools' prepare window: it is shown for at least the 100 ms of
// its start timer, runs the layout on its worker (never on the GUI thread)
// and closes when the worker ends; an exception of the layout becomes one
// red "Error... " line in the main window's log.

#include "imagecopy/common/frm_prepare.h"
#include "shell/log_view.h"
#include "shell/tool_main_window.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>

#include <stdexcept>

class PrepareWindowTest : public QObject {
    Q_OBJECT

private slots:
    void shownAtLeastItsStartTimeAndClosedWhenTheWorkerEnds()
    {
        pyrovane::shell::ToolMainWindow main;
        pyrovane::imagecopy::Tfrm_Prepare window(&main);
        QThread* ranOn = nullptr;
        window.prepare = [&] { ranOn = QThread::currentThread(); };
        QElapsedTimer clock;
        clock.start();
        window.exec();
        QVERIFY(clock.elapsed() >= 100);
        QVERIFY(ranOn != nullptr && ranOn != QThread::currentThread());
        QCOMPARE(window.status(), QString("Preparing compilation..."));
        QVERIFY(!window.isVisible());
        QCOMPARE(main.mem_MainLog->toPlainText(), QString());
    }

    void anExceptionBecomesOneRedLine()
    {
        pyrovane::shell::ToolMainWindow main;
        pyrovane::imagecopy::Tfrm_Prepare window(&main);
        window.prepare = [] { throw std::runtime_error("the layout broke"); };
        window.exec();
        QVERIFY(!window.isVisible());
        QTRY_VERIFY(!main.mem_MainLog->toPlainText().isEmpty());
        QCoreApplication::processEvents();
        const QTextDocument* log = main.mem_MainLog->document();
        QCOMPARE(log->blockCount(), 1);
        const QTextBlock line = log->firstBlock();
        QVERIFY(line.text().startsWith('['));
        QVERIFY(line.text().endsWith("] Error... the layout broke"));
        QCOMPARE(line.begin().fragment().charFormat().foreground().color(),
                 pyrovane::shell::toQColor(pyrovane::shell::clLogRed));
    }
};

QTEST_MAIN(PrepareWindowTest)
#include "prepare_window_test.moc"
