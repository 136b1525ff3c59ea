#include "app/toolkit/qt_user_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include "app/toolkit/qt_window_system.h"

namespace veldmark::toolkit {

QtUserScript::QtUserScript(int timeoutMs) : timeoutMs_(timeoutMs) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

QtUserScript& QtUserScript::Then(std::string what, Step step) {
    steps_.push_back({std::move(what), std::move(step)});
    return *this;
}

void QtUserScript::Start() {
    clock_.start();
    timer_.start();
}

void QtUserScript::Tick() {
    if (!failure_.empty()) {
        GiveUp();
        return;
    }
    if (steps_.empty()) {
        timer_.stop();
        return;
    }
    // A step runs to its end before the next tick can start another.
    Entry entry = steps_.front();
    if (entry.step()) {
        steps_.pop_front();
        clock_.restart();
    } else if (clock_.elapsed() > timeoutMs_) {
        failure_ = "timed out: " + entry.what;
        steps_.clear();
        GiveUp();
    }
}

void QtUserScript::GiveUp() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    auto* windowSystem = dynamic_cast<QtWindowSystem*>(&WindowSystem::Current());
    if (qobject_cast<QFileDialog*>(modal) != nullptr || qobject_cast<QMessageBox*>(modal)) {
        static_cast<QDialog*>(modal)->done(QDialog::Rejected);
    } else if (windowSystem != nullptr && modal != nullptr) {
        windowSystem->EndModalLoops();
    } else {
        timer_.stop();
    }
}

QWidget* QtUserScript::ControlWidget(const CWnd& dialog, int id) {
    const CWnd* control = dialog.GetDlgItem(id);
    auto* windowSystem = dynamic_cast<QtWindowSystem*>(&WindowSystem::Current());
    return control && windowSystem ? windowSystem->Widget(*control) : nullptr;
}

QtUserScript::Step QtUserScript::Press(const CWnd& dialog, int id) {
    return [&dialog, id] {
        auto* button = qobject_cast<QAbstractButton*>(ControlWidget(dialog, id));
        if (button == nullptr || !button->isVisible() || !button->isEnabled() ||
            QApplication::activeModalWidget() != button->window()) {
            return false;
        }
        QMetaObject::invokeMethod(
            button, [button] { button->click(); }, Qt::QueuedConnection);
        return true;
    };
}

QtUserScript::Step QtUserScript::AnswerFileDialog(std::string path) {
    // A relative path is taken from the working folder, not from the dialog's.
    const QString wanted = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    return [wanted] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return false;
        }
        // The dialog takes in a new folder a little later, from a thread of its own, and keeps
        // a name that differs from the one typed only in case: type the folder and the name
        // into it until its selection is the file wanted.
        const QStringList selected = dialog->selectedFiles();
        if (selected.isEmpty() || selected.constFirst() != wanted) {
            const QFileInfo file(wanted);
            dialog->setDirectory(file.absolutePath());
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
                name->setText(file.fileName());
            } else {
                dialog->selectFile(wanted);
            }
            return false;
        }
        // QFileDialog's own accept, which checks the name as its OK button does and may open a
        // message box of its own: from the event loop, so that the script goes on meanwhile.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    };
}

QtUserScript::Step QtUserScript::AcceptMessageBox(std::string* text, std::string* caption) {
    return [text, caption] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return false;
        }
        *text = box->text().toStdString();
        if (caption != nullptr) {
            *caption = box->windowTitle().toStdString();
        }
        QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
        return true;
    };
}

}  // namespace veldmark::toolkit
