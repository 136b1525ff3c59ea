/*
 * Adds Qt widgets to the main window and joins them to it: buttons send commands or open files
 * through window_, and what has been opened comes back through ZoneOpened(). WindowMade() must run
 * first, since it makes the parts and the preview window that the other methods use. The Qt parts
 * are children of the main widget and are held in QPointers, which turn null when it is destroyed;
 * window_ is a plain pointer that the destroyed signal clears. Slots and timers therefore test
 * window_ when they run. The recent files and the dialog folder live in settings_ and are read
 * from there at each use.
 */
#include "app/qt_desktop.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "app/preview/model_preview.h"
#include "app/preview/preview_scene.h"
#include "app/toolkit/qt_window_system.h"
#include "app/veldmark_dlg.h"

namespace veldmark {
namespace {

using toolkit::CRect;
using toolkit::MapDialogRect;

// The part before the slash is a group, so both values stand under [files] in the INI file.
const QString kRecentKey = QStringLiteral("files/recent");
const QString kFolderKey = QStringLiteral("files/folder");

QString ToQt(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The first local file that a drag brings, if it is a zone file.
QString DroppedZone(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return {};
    }
    // Other files are passed over: a drag of notes.txt and zone.s3d gives zone.s3d.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && QtDesktop::IsZoneFile(url.toLocalFile())) {
            return url.toLocalFile();
        }
    }
    return {};
}

// A text in as many lines of `width` as there are, the last one ending in "..." when the text
// goes on past it.
QString Elided(const QString& text, const QFont& font, int width, int lines) {
    const QFontMetrics metrics(font);
    QString shown;
    QString rest = text;
    // Breaks at most lines - 1 times and leaves the last line to elidedText(). With lines = 1 the
    // loop does not run and the text is only elided.
    for (int line = 1; line < lines && metrics.horizontalAdvance(rest) > width; ++line) {
        // The words that fit on this line.
        int end = 0;
        // Tries one space after another and keeps the last one whose text before it still fits.
        // The loop ends at -1, when no space is left, and at 0, so a leading space cannot make an
        // empty line.
        for (int space = rest.indexOf(' '); space > 0; space = rest.indexOf(' ', space + 1)) {
            if (metrics.horizontalAdvance(rest.left(space)) > width) {
                break;
            }
            end = space;
        }
        // The first word alone is too wide, or there is no space to break at: the rest is elided
        // on this line.
        if (end == 0) {
            break;
        }
        shown += rest.left(end) + '\n';
        // The + 1 drops the space at the break. With room for seven equal characters, "aaa bbb
        // ccc" breaks at 7, which leaves "ccc".
        rest = rest.mid(end + 1);
    }
    return shown + metrics.elidedText(rest, Qt::ElideRight, width);
}

}  // namespace

QtDesktop::QtDesktop(toolkit::QtWindowSystem& windowSystem, const QString& settingsFile)
    : windowSystem_(windowSystem), settings_(settingsFile, QSettings::IniFormat) {}

QtDesktop::~QtDesktop() {
    settings_.sync();
}

QString QtDesktop::DefaultSettingsFile() {
    // The temporary object serves only to learn the path that Qt picks for the user's settings.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Veldmark", "Veldmark").fileName();
}

bool QtDesktop::IsZoneFile(const QString& path) {
    // The suffix is what follows the last dot: ZONE.S3D passes, zone.s3d.bak does not. Whether the
    // file exists is not asked.
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare("wld", Qt::CaseInsensitive) == 0 ||
           suffix.compare("s3d", Qt::CaseInsensitive) == 0;
}

void QtDesktop::WindowMade(CVeldmarkDlg& window) {
    window_ = &window;
    widget_ = windowSystem_.Widget(window);
    // Without a widget no parts are made; ZoneOpened() tests for the same case before it uses
    // them.
    if (widget_ == nullptr) {
        return;
    }
    // The parts line up with the template's controls, in its dialog units.
    const toolkit::CSize base = windowSystem_.DialogBaseUnits(*window.dialogTemplate());
    // Takes a position and a size in dialog units, while MapDialogRect() takes edges, hence x + cx
    // and y + cy. It also shows the part, because a child added to a visible parent stays hidden
    // until it is shown.
    auto place = [&](QWidget* part, int x, int y, int cx, int cy) {
        const CRect r = MapDialogRect({x, y, x + cx, y + cy}, base);
        part->setGeometry(r.left, r.top, r.Width(), r.Height());
        part->show();
    };

    // The read line takes the place of the template's description, the widest line there is,
    // one point smaller than the window's text, so that the counts of a real zone fit on it.
    for (const auto& control : window.controls()) {
        // The search does not stop at a match, so of several controls with this id the last one is
        // taken.
        if (control->controlTemplate()->id == toolkit::IDC_STATIC) {
            description_ = windowSystem_.Widget(*control);
        }
    }
    readLine_ = new QLabel(widget_);
    // Plain text, so that a < or & in the line is shown as it stands and not read as markup.
    readLine_->setTextFormat(Qt::PlainText);
    readLine_->setAlignment(Qt::AlignCenter);
    readLine_->setForegroundRole(QPalette::PlaceholderText);
    QFont small = readLine_->font();
    small.setPointSizeF(small.pointSizeF() - 1);
    readLine_->setFont(small);
    place(readLine_, 7, 56, 217, 11);
    // Undoes the show() in place(): the description keeps this spot until a file is open.
    readLine_->hide();

    noteLine_ = new QLabel(widget_);
    noteLine_->setTextFormat(Qt::PlainText);
    noteLine_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    noteLine_->setStyleSheet("color: #8a5a00");
    place(noteLine_, 63, 21, 107, 17);

    // Makes a slot that sends the command `id` to the window, which does the export itself. The
    // slot holds `this` and `id` by value, so it outlives this method, and it looks at window_
    // only when clicked.
    auto command = [this](int id) {
        return [this, id] {
            if (window_ != nullptr) {
                toolkit::CWnd::Deliver([this, id] { window_->OnCmdMsg(id); });
            }
        };
    };
    auto exportButton = [&](const char* text, const char* tip, int x, int id) {
        auto* button = new QPushButton(text, widget_);
        button->setToolTip(tip);
        // The buttons are 50 units wide: the one at 63 ends at 113, five units before the next at
        // 118.
        place(button, x, 39, 50, 14);
        connect(button, &QPushButton::clicked, this, command(id));
        return button;
    };
    gltf_ = exportButton("Export to glTF",
                         "Writes the zone textured, with its objects and lights, as a .glb file "
                         "or a .gltf with its files",
                         63, IDC_EXPORT_GLTF);
    dxf_ = exportButton("Export to DXF",
                        "Writes the zone's triangles as a DXF drawing, a layer for each material, "
                        "listed back to front for the export direction V as the SCR and OBJ files",
                        118, IDC_EXPORT_DXF);

    previewButton_ = new QPushButton("Preview", widget_);
    previewButton_->setToolTip("Shows the open zone in 3-D");
    // ZoneOpened() enables it once a zone has triangles to draw.
    previewButton_->setEnabled(false);
    place(previewButton_, 174, 23, 50, 14);
    connect(previewButton_, &QPushButton::clicked, this, [this] { ShowPreview(); });

    recent_ = new QToolButton(widget_);
    recent_->setText("Recent");
    recent_->setToolTip("Opens one of the last files opened");
    recent_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(recent_);
    recent_->setMenu(menu);
    // The menu is filled anew each time it opens, so it shows the list, and which files still
    // exist, as of that moment.
    connect(menu, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
    place(recent_, 174, 39, 50, 14);
    recent_->setEnabled(!RecentFiles().isEmpty());

    preview_ = new PreviewWindow(widget_);
    // V starts as the scene has it; from then on the callback below writes the user's choices back
    // into the scene.
    preview_->SetExportDirection(window.scene.viewDirection);
    preview_->onExportDirectionChanged = [this](const Vector& direction) {
        if (window_ != nullptr && widget_ != nullptr) {
            window_->scene.viewDirection = direction;
        }
    };

    // Qt sends drag events only to widgets that accept drops; the filter then lets eventFilter()
    // handle them for both windows.
    for (QWidget* target : {widget_.data(), static_cast<QWidget*>(preview_.data())}) {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }
    // Unlike the QPointers, window_ does not clear itself; without this, a late click or timer
    // would reach a window that is gone.
    connect(widget_, &QObject::destroyed, this, [this] { window_ = nullptr; });

    // The widget is the timer's context, so the call is dropped if the widget is destroyed first.
    if (!window.fileAtStart.empty()) {
        // Once the window shows, so that what the import has to say has a window to belong to.
        QTimer::singleShot(0, widget_.data(), [this] {
            if (window_ != nullptr) {
                window_->OpenZone(window_->fileAtStart);
            }
        });
    }
}

void QtDesktop::ZoneOpened(const std::filesystem::path& file, const Scene& scene,
                           const ZoneModel& model) {
    if (window_ == nullptr || widget_ == nullptr) {
        return;
    }
    ShowReadLine();
    // With no open file there is no path worth keeping, so the recent list stays as it was and the
    // preview gets no name.
    if (!window_->openFile().empty()) {
        // An absolute path still opens from another working folder, and one spelling per file lets
        // AddRecent() find an earlier entry.
        AddRecent(QFileInfo(ToQt(file)).absoluteFilePath());
    }
    // The model is preferred; the scene's own geometry serves when the model is empty.
    PreviewScene preview = model.empty() ? PreviewOfScene(scene) : PreviewOfModel(model);
    // Counted here because `preview` is moved from in the next step.
    const bool drawable = preview.TriangleCount() != 0;
    preview_->ShowZone(window_->openFile().empty() ? QString() : ToQt(file.filename()),
                       std::move(preview));
    // A zone without triangles is still handed to the preview, replacing the one before, but the
    // preview is not brought up for it.
    previewButton_->setEnabled(drawable);
    if (drawable) {
        ShowPreview();
    }
}

// Needs window_ and the lines made in WindowMade(); the caller checks for them.
void QtDesktop::ShowReadLine() {
    const bool open = !window_->openFile().empty();
    const QString line = QString::fromStdString(window_->ReadLine());
    readLine_->setText(Elided(line, readLine_->font(), readLine_->width(), 1));
    readLine_->setToolTip(open ? ToQt(window_->openFile()) + '\n' + line : QString());
    readLine_->setVisible(open);
    // The read line and the description share one place, so exactly one of them is visible.
    if (description_ != nullptr) {
        description_->setVisible(!open);
    }
    QStringList notes;
    for (const std::string& note : window_->notes()) {
        notes << QString::fromStdString(note);
    }
    // Only the first note fits, on up to two lines; the tool tip lists them all.
    noteLine_->setText(notes.isEmpty()
                           ? QString()
                           : Elided(notes.front(), noteLine_->font(), noteLine_->width(), 2));
    noteLine_->setToolTip(notes.join('\n'));
}

void QtDesktop::ShowPreview() {
    if (preview_ == nullptr) {
        return;
    }
    if (!previewPlaced_ && widget_ != nullptr) {
        // Beside the main window the first time; where the user left it afterwards.
        previewPlaced_ = true;
        preview_->move(widget_->frameGeometry().topRight() + QPoint(12, 0));
    }
    preview_->show();
    // A preview that is already open may lie behind other windows, where show() alone would leave
    // it.
    preview_->raise();
}

std::string QtDesktop::DialogFolder() const {
    const QString folder = settings_.value(kFolderKey).toString();
    // A remembered folder may have been deleted or renamed since; an empty string is returned
    // then, as when none was stored.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder.toStdString() : std::string();
}

void QtDesktop::FileChosen(const std::filesystem::path& file) {
    settings_.setValue(kFolderKey, QFileInfo(ToQt(file)).absolutePath());
}

QStringList QtDesktop::RecentFiles() const {
    return settings_.value(kRecentKey).toStringList();
}

void QtDesktop::AddRecent(const QString& file) {
    QStringList files = RecentFiles();
    // Removing before prepending moves a known file to the front instead of listing it twice: a,
    // b, c with c opened again becomes c, a, b.
    files.removeAll(file);
    files.prepend(file);
    // A ninth file pushes out the oldest. As a loop it also trims a longer list found in the
    // settings file.
    while (files.size() > kRecentFiles) {
        files.removeLast();
    }
    settings_.setValue(kRecentKey, files);
    if (recent_ != nullptr) {
        // Clearing the list disables the button, so the first file added afterwards must enable it
        // again.
        recent_->setEnabled(true);
    }
}

void QtDesktop::FillRecentMenu() {
    QMenu* menu = recent_->menu();
    // Also deletes the actions of the last filling, and their connections with them.
    menu->clear();
    const QStringList files = RecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        // Gives "&1  zone.wld", where the digit is the entry's shortcut key; eight files at most
        // keep it to one digit. The name goes in last, so a % in it is not taken for a
        // placeholder.
        QAction* entry =
            menu->addAction(QString("&%1  %2").arg(i + 1).arg(QFileInfo(file).fileName()));
        entry->setToolTip(QDir::toNativeSeparators(file));
        entry->setStatusTip(entry->toolTip());
        // A file that is gone stays in the list but greyed out, and works again if it comes back.
        entry->setEnabled(QFileInfo(file).isFile());
        connect(entry, &QAction::triggered, this, [this, file] {
            if (window_ != nullptr) {
                window_->OpenZone(file.toStdString());
            }
        });
    }
    // A QMenu does not show the tool tips of its entries unless told to.
    menu->setToolTipsVisible(true);
    menu->addSeparator();
    connect(menu->addAction("Clear the list"), &QAction::triggered, this, [this] {
        settings_.remove(kRecentKey);
        recent_->setEnabled(false);
    });
}

// Returning true ends the event here; other events, and drags without a zone file, go on to the
// watched widget as usual.
bool QtDesktop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!DroppedZone(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString file = DroppedZone(drop->mimeData());
            if (file.isEmpty()) {
                break;
            }
            // The drop must be accepted while its event is being handled. The path is copied into
            // the timer's slot because the event and its data do not last until the slot runs.
            drop->acceptProposedAction();
            // After the drop has ended: the import may show a message box.
            QTimer::singleShot(0, widget_.data(), [this, file] {
                if (window_ != nullptr) {
                    window_->OpenZone(file.toStdString());
                }
            });
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace veldmark
