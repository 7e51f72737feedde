#pragma once

// What the disc-copy tool's window tests share: pressing Copy and waiting
// for the end of the job, the window's log, and answering its insert prompt.

#include "imagecopy/twinnel/twinnel_main.h"
#include "shell/frm_insert.h"
#include "shell/glass_button.h"
#include "tests/support/modal_answerer.h"

#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <functional>

namespace pyrovane::test {

inline bool isInsertPrompt(QWidget* w) { return w->objectName() == QLatin1String("frm_Insert"); }

// Presses Copy and waits until the job has ended (Advance is offered in the
// progress view, which a job cancelled before it started never shows).
inline bool copyAndWait(twinnel::Tfrm_Main& w, Answerer& answers, int ms = 60000)
{
    w.btn_Copy->click();
    return QTest::qWaitFor([&] { return !w.btn_Advance->isHidden() && !w.bool_JobRunning && answers.allAnswered(); },
                           ms);
}

inline QString logOf(twinnel::Tfrm_Main& w) { return w.mem_MainLog->toPlainText(); }

// Answers the next insert prompt once its Cancel is offered (the tray has
// been told to open): runs `before` with the prompt's caption (a test
// inserts a blank disc there), then presses OK.
inline void insertThenOk(Answerer& answers, std::function<void(const QString& caption)> before)
{
    answers.expect(isInsertPrompt, [before](QWidget* w) {
        auto* prompt = static_cast<shell::Tfrm_Insert*>(w);
        QVERIFY(QTest::qWaitFor([&] { return prompt->btn_Cancel->isEnabled(); }, 5000));
        before(prompt->windowTitle());
        prompt->btn_OK->click();
    });
}

} // namespace pyrovane::test
