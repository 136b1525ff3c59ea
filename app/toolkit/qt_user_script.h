#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>

#include "app/toolkit/dialog.h"

class QWidget;

namespace veldmark::toolkit {

// Acts on the real windows as a user would, for tests and screenshots: a list of steps tried
// one at a time from a timer of the event loop, so that a step can answer the modal dialog that
// an earlier step opened (the timer keeps running in the dialog's own loop). A step returns
// false to be tried again at the next tick. When a step does not finish in time the script
// gives up, records which one, and ends every modal dialog and loop it can find.
class QtUserScript {
public:
    using Step = std::function<bool()>;

    explicit QtUserScript(int timeoutMs = 20000);

    QtUserScript& Then(std::string what, Step step);
    // Begins with the next tick of the event loop.
    void Start();

    bool finished() const { return steps_.empty() && failure_.empty(); }
    // "timed out: <step>", or empty.
    const std::string& failure() const { return failure_; }

    // The widget of a control of a dialog, or null.
    static QWidget* ControlWidget(const CWnd& dialog, int id);
    // Clicks a push button of the dialog once it shows and is enabled. The click comes from the
    // event loop, so the command it starts may open modal dialogs of its own.
    static Step Press(const CWnd& dialog, int id);
    // Chooses the file in the file dialog that is open, as typing its path and pressing OK.
    static Step AnswerFileDialog(std::string path);
    // Reads the text of the message box that is open into `text`, then presses OK.
    static Step AcceptMessageBox(std::string* text, std::string* caption = nullptr);

private:
    void Tick();
    void GiveUp();

    struct Entry {
        std::string what;
        Step step;
    };
    std::deque<Entry> steps_;
    QTimer timer_;
    QElapsedTimer clock_;
    int timeoutMs_;
    std::string failure_;
};

}  // namespace veldmark::toolkit
