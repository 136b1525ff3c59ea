#include "app/toolkit/qt_window_system.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "app/toolkit/application.h"

namespace veldmark::toolkit {
namespace {

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

QRect ToQt(const CRect& rect) {
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

// A null icon, or one without the image of that size, gives a null pixmap. Callers rely on that:
// IconChanged skips it, and an icon control shrinks to its empty size.
QPixmap Pixmap(HICON icon, bool large) {
    const char* const* image = icon == nullptr ? nullptr : large ? icon->large : icon->small;
    return image == nullptr ? QPixmap() : QPixmap(image);
}

// Left and top are what remains when no bit is set, since SS_LEFT is 0 and cannot be tested for.
// For example 0x0201 (SS_CENTER with SS_CENTERIMAGE) gives AlignHCenter and AlignVCenter.
Qt::Alignment TextAlignment(uint32_t style) {
    const Qt::Alignment horizontal = (style & SS_CENTER) != 0 ? Qt::AlignHCenter : Qt::AlignLeft;
    const Qt::Alignment vertical = (style & SS_CENTERIMAGE) != 0 ? Qt::AlignVCenter : Qt::AlignTop;
    return horizontal | vertical;
}

Qt::WindowFlags DialogFlags(uint32_t style) {
    // CustomizeWindowHint switches off the title-bar parts that Qt would add by default, so that
    // the window gets just those its style asks for. A style of 0x00C80000 (WS_CAPTION with
    // WS_SYSMENU) gives a title, a system menu and a close button, but no minimize or maximize
    // button.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((style & WS_CAPTION) != 0) {
        flags |= Qt::WindowTitleHint;
    }
    if ((style & WS_SYSMENU) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if ((style & WS_MINIMIZEBOX) != 0) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if ((style & WS_MAXIMIZEBOX) != 0) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    return flags;
}

// The painter opens on the widget when the context is made and ends when it is destroyed, so a
// context must not outlive the paint event it was made in.
class QtPaintContext final : public PaintContext {
public:
    explicit QtPaintContext(QWidget* widget) : widget_(widget), painter_(widget) {}
    void EraseIconBackground() override {
        painter_.fillRect(widget_->rect(), widget_->palette().window());
    }
    void DrawIcon(int x, int y, HICON icon) override {
        painter_.drawPixmap(x, y, Pixmap(icon, true));
    }

private:
    QWidget* widget_;
    QPainter painter_;
};

}  // namespace

// The native window of one dialog: hands the events that the toolkit models to the dialog as
// messages.
class QtWindowSystem::DialogWidget final : public QDialog {
public:
    DialogWidget(CDialog& dialog, QWidget* parent)
        : QDialog(parent, DialogFlags(dialog.GetStyle())), dialog_(dialog) {}

    CDialog& dialog() const { return dialog_; }
    bool painting() const { return painting_; }
    // Ends the modal loop from the toolkit's side, where nothing is to be asked any more.
    void EndLoop() {
        // While this is set, a close event or a reject that done() brings about is let through.
        // Otherwise it would be taken for the user's and sent to the dialog as a new command.
        ending_ = true;
        // The 0 is not the dialog's result: RunModalLoop drops what exec() returns, and the result
        // stays with the CDialog.
        done(0);
        ending_ = false;
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (ending_) {
            event->accept();
            return;
        }
        // Ignoring the event keeps the window open, because the decision is the dialog's. If it
        // does end, the window closes through EndModalLoop and EndLoop.
        event->ignore();
        CWnd::Deliver([this] { dialog_.OnSysCommand(SC_CLOSE); });
    }
    // QDialog calls this for its own ways of cancelling, such as a platform's cancel key that
    // keyPressEvent below passes on. The base version would end the loop without the CDialog
    // knowing.
    void reject() override {
        if (ending_) {
            QDialog::reject();
            return;
        }
        CWnd::Deliver([this] { dialog_.CancelFromKeyboard(); });
    }
    // Only the plain keys are taken here; with a modifier they go to QDialog like the rest, which
    // also handles Enter. The early returns keep QDialog from acting on the same key press again.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            CWnd::Deliver([this] { dialog_.CancelFromKeyboard(); });
            return;
        }
        if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
            // ID_HELP (0xE146) lies between kFirstCommandId and SC_SIZE, so it counts as a command
            // and not as a control id.
            CWnd::Deliver([this] { dialog_.OnCmdMsg(ID_HELP); });
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        // BeginPaint hands out a paint context only while this flag is set, so OnPaint has to run
        // between the two assignments.
        painting_ = true;
        CWnd::Deliver([this] { dialog_.OnPaint(); });
        painting_ = false;
    }
    // A right click on a label or button arrives here too when the control leaves the event
    // unhandled, since Qt passes it on to the parent. The menu is built anew each time and so
    // shows the entries as they are now.
    void contextMenuEvent(QContextMenuEvent* event) override {
        const CMenu* systemMenu = dialog_.GetSystemMenu(false);
        if (systemMenu == nullptr || systemMenu->items().empty()) {
            event->ignore();
            return;
        }
        QMenu menu(this);
        for (const MenuItem& item : systemMenu->items()) {
            if ((item.flags & MF_SEPARATOR) != 0) {
                menu.addSeparator();
            } else {
                // The id travels with the action as its data and is read back after the choice, so
                // entries with equal texts stay distinct.
                menu.addAction(ToQt(item.text))->setData(item.id);
            }
        }
        QPointer<DialogWidget> self(this);
        // Blocks in a loop of its own until the menu closes, and gives null when nothing was
        // chosen.
        const QAction* chosen = menu.exec(event->globalPos());
        if (chosen != nullptr && self) {
            const uint32_t id = chosen->data().toUInt();
            CWnd::Deliver([this, id] { dialog_.OnSysCommand(id); });
        }
    }

private:
    // Borrowed: the dialog must outlive its widget, because the event handlers reach it through
    // this reference.
    CDialog& dialog_;
    bool painting_ = false;
    bool ending_ = false;
};

// The window system is no QObject itself, so this plain one serves as the context object that
// PostQuit needs for its queued call.
QtWindowSystem::QtWindowSystem() : posted_(std::make_unique<QObject>()) {}

// Defined here because the header only declares QObject, and deleting it through the unique_ptr
// needs the complete type.
QtWindowSystem::~QtWindowSystem() = default;

QWidget* QtWindowSystem::Widget(const CWnd& window) const {
    const auto found = widgets_.find(&window);
    return found == widgets_.end() ? nullptr : found->second;
}

// Null for a control as well as for a window without a widget, so callers need a single test to
// know that they have a dialog.
QtWindowSystem::DialogWidget* QtWindowSystem::DialogOf(const CWnd& window) const {
    return dynamic_cast<DialogWidget*>(Widget(window));
}

// Without an owner that has a widget, the box goes above the modal dialog now active, so that it
// does not open behind it. With no modal dialog either, it has no parent.
QWidget* QtWindowSystem::OwnerWidget(CWnd* owner) const {
    QWidget* widget = owner ? Widget(*owner) : nullptr;
    return widget ? widget : QApplication::activeModalWidget();
}

void QtWindowSystem::EndModalLoops() {
    // A copy, since ending a dialog can change modal_ during the walk. If dialog A opened B, the
    // list is A, B and the reverse walk ends B first.
    const std::vector<DialogWidget*> running = modal_;
    for (auto widget = running.rbegin(); widget != running.rend(); ++widget) {
        CDialog& dialog = (*widget)->dialog();
        // A dialog that already has its result keeps it; the others end with -1.
        if (!dialog.endResult()) {
            dialog.EndDialog(-1);
        }
    }
}

QFont QtWindowSystem::DialogFont(const DialogTemplate& dialog) {
    QFont font(ToQt(dialog.fontName));
    // The hint guides Qt to a sans-serif replacement when the named font is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(dialog.pointSize);
    return font;
}

CSize QtWindowSystem::DialogBaseUnits(const DialogTemplate& dialog) const {
    // The average width of the 52 letters, rounded, and the height of the font.
    const QFontMetrics metrics(DialogFont(dialog));
    // The letters make 26 pairs, so the division gives twice the average width, and adding 1
    // before halving rounds it. An advance of 312 gives 12, then 13 / 2 = 6; an advance of 338
    // gives 13, then 14 / 2 = 7, from an average of 6.5.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

// Needs a dialog with a template, and a template for each of its controls, as both are
// dereferenced untested. The window stays hidden until ShowDialog or RunModalLoop.
void QtWindowSystem::CreateDialogWindow(CDialog& dialog) {
    const DialogTemplate& layout = *dialog.dialogTemplate();
    // A dialog without an owner is a window of its own, with its own task-bar entry (as
    // WS_EX_APPWINDOW asks); one with an owner stays above it.
    CWnd* owner = dialog.GetParent();
    auto* widget = new DialogWidget(dialog, owner ? Widget(*owner) : nullptr);
    widgets_[&dialog] = widget;
    // Set before the controls are made, which inherit it. The base units below are measured with
    // the same font, so sizes and texts fit each other.
    widget->setFont(DialogFont(layout));
    widget->setWindowTitle(ToQt(dialog.GetWindowText()));
    const CSize baseUnits = DialogBaseUnits(layout);
    const CRect client = MapDialogRect({0, 0, layout.cx, layout.cy}, baseUnits);
    // The controls get fixed places without a Qt layout, so the window has a fixed size too.
    widget->setFixedSize(client.Width(), client.Height());

    bool defaultButton = false;
    for (const auto& control : dialog.controls()) {
        const ControlTemplate& item = *control->controlTemplate();
        QRect bounds =
            ToQt(MapDialogRect({item.x, item.y, item.x + item.cx, item.y + item.cy}, baseUnits));
        // Each kind must set this, because it is used untested after the switch; a new ControlKind
        // needs a case of its own.
        QWidget* made = nullptr;
        switch (item.kind) {
            case ControlKind::kPushButton:
            case ControlKind::kDefPushButton: {
                auto* button = new QPushButton(ToQt(control->GetWindowText()), widget);
                // The first default button that shows is the one that Enter presses.
                if (item.kind == ControlKind::kDefPushButton && !defaultButton &&
                    control->IsWindowVisible()) {
                    button->setDefault(true);
                    defaultButton = true;
                }
                const auto command = static_cast<uint32_t>(item.id);
                // The button is the context of the connection, which therefore goes when the
                // button is deleted with its dialog. The dialog is held by reference and must stay
                // at its address until then.
                QObject::connect(button, &QPushButton::clicked, button, [&dialog, command] {
                    CWnd::Deliver([&dialog, command] { dialog.OnCmdMsg(command); });
                });
                made = button;
                break;
            }
            case ControlKind::kText: {
                auto* label = new QLabel(ToQt(control->GetWindowText()), widget);
                // Keeps Qt from reading a caption that looks like markup as rich text.
                label->setTextFormat(Qt::PlainText);
                label->setAlignment(TextAlignment(item.style));
                // A text centred vertically is one line; the others wrap at words.
                label->setWordWrap((item.style & SS_CENTERIMAGE) == 0);
                made = label;
                break;
            }
            case ControlKind::kIcon: {
                // An icon control takes the icon's size.
                auto* label = new QLabel(widget);
                const QPixmap image = Pixmap(control->GetIcon(true), true);
                label->setPixmap(image);
                // Only the position comes from the template. Without an icon the size is 0 by 0
                // and nothing shows.
                bounds.setSize(image.size());
                made = label;
                break;
            }
        }
        // Comes after the switch because an icon control has changed its bounds there.
        made->setGeometry(bounds);
        // A child hidden explicitly stays hidden when the dialog is shown; the others appear along
        // with it.
        made->setHidden(!control->IsWindowVisible());
        made->setEnabled(control->IsWindowEnabled());
        widgets_[control.get()] = made;
    }
}

// Deleting the dialog's widget deletes its child widgets too, so the entries of the controls have
// to go as well or Widget() would return dangling pointers. The dialog must still have its
// controls at this point. Without a widget the call does no harm.
void QtWindowSystem::DestroyWindow(CDialog& dialog) {
    DialogWidget* widget = DialogOf(dialog);
    for (const auto& control : dialog.controls()) {
        widgets_.erase(control.get());
    }
    widgets_.erase(&dialog);
    std::erase(modal_, widget);
    delete widget;
}

void QtWindowSystem::ShowDialog(CDialog& dialog) {
    if (DialogWidget* widget = DialogOf(dialog)) {
        widget->show();
    }
}

void QtWindowSystem::RunModalLoop(CDialog& dialog) {
    DialogWidget* widget = DialogOf(dialog);
    // A dialog can have ended before its loop starts. EndModalLoop did nothing then, as the widget
    // was not yet in modal_, so exec() would wait for an end that has already been asked for.
    if (widget == nullptr || dialog.endResult()) {
        return;
    }
    // Entered before exec(), so that a command run inside the loop can find the widget and end it.
    modal_.push_back(widget);
    widget->exec();
    // Removed by value, not from the back, since DestroyWindow may have taken it out already.
    std::erase(modal_, widget);
}

void QtWindowSystem::EndModalLoop(CDialog& dialog) {
    DialogWidget* widget = DialogOf(dialog);
    // Only a running loop is ended; a dialog merely shown is left as it is.
    if (widget != nullptr && std::find(modal_.begin(), modal_.end(), widget) != modal_.end()) {
        widget->EndLoop();
    }
}

// A change before the widget exists is not lost, since CreateDialogWindow reads the current text.
// The casts accept null, so a window without a widget falls through all three branches.
void QtWindowSystem::WindowTextChanged(CWnd& window) {
    QWidget* widget = Widget(window);
    const QString text = ToQt(window.GetWindowText());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (widget != nullptr) {
        widget->setWindowTitle(text);
    }
}

void QtWindowSystem::IconChanged(CWnd& window) {
    QWidget* widget = Widget(window);
    if (widget == nullptr) {
        return;
    }
    QIcon icon;
    // Both sizes go into one QIcon, from which Qt picks the fitting one. With neither image the
    // icon is empty and replaces the earlier one.
    for (const bool large : {true, false}) {
        const QPixmap image = Pixmap(window.GetIcon(large), large);
        if (!image.isNull()) {
            icon.addPixmap(image);
        }
    }
    widget->setWindowIcon(icon);
}

bool QtWindowSystem::IsIconic(const CWnd& window) const {
    const QWidget* widget = Widget(window);
    return widget != nullptr && widget->isMinimized();
}

CRect QtWindowSystem::ClientRect(const CWnd& window) const {
    const QWidget* widget = Widget(window);
    // A widget's width and height leave out the window frame, so this is the client area. A window
    // without a widget gives an empty rectangle.
    return widget ? CRect{0, 0, widget->width(), widget->height()} : CRect{};
}

int QtWindowSystem::IconSize() const {
    return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
}

// Null for a control, for a window without a widget and outside the dialog's own paint event, so
// the caller has to test the result.
std::unique_ptr<PaintContext> QtWindowSystem::BeginPaint(CWnd& window) {
    // Qt paints a widget only while it handles its paint event.
    DialogWidget* widget = DialogOf(window);
    if (widget == nullptr || !widget->painting()) {
        return nullptr;
    }
    return std::make_unique<QtPaintContext>(widget);
}

void QtWindowSystem::DefaultPaint(CWnd&) {
    // The dialog's background and its controls paint themselves.
}

// The switch compares whole values, so the low four bits must be clear: 0xF022 would not match
// SC_MINIMIZE (0xF020). SC_CLOSE does nothing here.
void QtWindowSystem::SystemCommand(CWnd& window, uint32_t command) {
    QWidget* widget = Widget(window);
    if (widget == nullptr) {
        return;
    }
    // Moving and sizing are the window manager's.
    switch (command) {
        case SC_MINIMIZE:
            widget->showMinimized();
            break;
        case SC_MAXIMIZE:
            widget->showMaximized();
            break;
        case SC_RESTORE:
            widget->showNormal();
            break;
        default:
            break;
    }
}

std::optional<std::string> QtWindowSystem::ChooseFile(const FileDialogRequest& request) {
    QFileDialog dialog(OwnerWidget(request.owner),
                       request.open ? QStringLiteral("Open") : QStringLiteral("Save As"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(request.open && (request.flags & OFN_FILEMUSTEXIST) != 0
                           ? QFileDialog::ExistingFile
                           : QFileDialog::AnyFile);
    if ((request.flags & OFN_OVERWRITEPROMPT) == 0) {
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (request.folders) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    QStringList filters;
    for (const FileFilter& filter : request.filters) {
        filters << ToQt(NameFilter(filter));
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
    if (!request.folder.empty()) {
        dialog.setDirectory(ToQt(request.folder));
    }
    if (!request.fileName.empty()) {
        dialog.selectFile(ToQt(request.fileName));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

int QtWindowSystem::ShowMessageBox(CWnd* owner, const std::string& text, const std::string& caption,
                                   uint32_t type) {
    QMessageBox box(OwnerWidget(owner));
    box.setWindowTitle(ToQt(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQt(text));
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    if ((type & MB_TYPEMASK) == MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? IDYES : IDNO;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return IDOK;
}

void QtWindowSystem::Beep() {
    QApplication::beep();
}

void QtWindowSystem::PostQuit(int exitCode) {
    // The exit code goes only to the base class; the dialogs end with -1. The queued call is run
    // by whichever event loop is active next, which can be the exec() of an open dialog.
    WindowSystem::PostQuit(exitCode);
    // As a posted message: the modal loops end once the command in hand is done.
    QMetaObject::invokeMethod(
        posted_.get(), [this] { EndModalLoops(); }, Qt::QueuedConnection);
}

}  // namespace veldmark::toolkit
