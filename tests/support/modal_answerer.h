#pragma once

// Answers the modal windows a test road opens, each step once and in order,
// through their own buttons. A message box no step expects is noted and
// closed with its first button, so a wrong road fails instead of hanging.

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace pyrovane::test {

class Answerer : public QObject {
public:
    struct Step {
        std::function<bool(QWidget*)> matches;
        std::function<void(QWidget*)> act;
    };

    Answerer()
    {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, &Answerer::poll);
        timer_.start();
    }

    void expect(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act)
    {
        steps.push_back({std::move(matches), std::move(act)});
    }
    void expectBox(const QString& text, QMessageBox::StandardButton button)
    {
        expect(
            [text](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                return box && box->text().contains(text);
            },
            [button](QWidget* w) { static_cast<QMessageBox*>(w)->button(button)->click(); });
    }
    bool allAnswered() const { return next_ == steps.size(); }

    std::vector<Step> steps;
    QStringList unexpected;

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == busy_)
            return;
        if (next_ < steps.size() && steps[next_].matches(modal)) {
            busy_ = modal;
            steps[next_++].act(modal);
            busy_ = nullptr;
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            unexpected << box->text();
            if (!box->buttons().isEmpty())
                box->buttons().first()->click();
        }
    }

    QTimer timer_;
    size_t next_ = 0;
    QWidget* busy_ = nullptr;
};

} // namespace pyrovane::test
