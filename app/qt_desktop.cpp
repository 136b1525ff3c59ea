#include "app/qt_desktop.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "app/preview/model_preview.h"
#include "app/preview/posed_character.h"
#include "app/preview/preview_scene.h"
#include "app/toolkit/qt_window_system.h"
#include "app/veldmark_dlg.h"
#include "character_export/character_export.h"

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

QString QtDesktop::RecentEntryText(int number, const QString& file) {
    const QFileInfo info(file);
    return QString("&%1  %2  (%3)")
        .arg(number)
        .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
}

QAction* QtDesktop::Action(const char* name) const {
    return widget_ != nullptr ? widget_->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

void QtDesktop::Command(int id) {
    if (window_ != nullptr && !busy_) {
        toolkit::CWnd::Deliver([this, id] { window_->OnCmdMsg(id); });
    }
}

void QtDesktop::Quit() {
    Command(toolkit::IDOK);
}

void QtDesktop::Open(const QString& file) {
    if (window_ != nullptr && !busy_) {
        window_->OpenZone(file.toStdString());
    }
}

void QtDesktop::WindowMade(CVeldmarkDlg& window) {
    window_ = &window;
    widget_ = windowSystem_.Widget(window);
    if (widget_ == nullptr) {
        return;
    }
    // The template's controls keep their places in a panel of the template's size, in the
    // upper left corner of the window; the desktop's parts line up with them, in its units.
    auto* panel = new QWidget(widget_);
    panel->setFixedSize(widget_->size());
    for (QWidget* control : widget_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control != panel) {
            control->setParent(panel);
        }
    }
    const toolkit::CSize base = windowSystem_.DialogBaseUnits(*window.dialogTemplate());
    auto place = [&](QWidget* part, int x, int y, int cx, int cy) {
        const CRect r = MapDialogRect({x, y, x + cx, y + cy}, base);
        part->setGeometry(r.left, r.top, r.Width(), r.Height());
        part->show();
    };

    // The read line takes the place of the template's description, the widest line there is,
    // one point smaller than the window's text, so that the counts of a real zone fit on it.
    for (const auto& control : window.controls()) {
        if (control->controlTemplate()->id == toolkit::IDC_STATIC) {
            description_ = windowSystem_.Widget(*control);
        }
    }
    readLine_ = new QLabel(panel);
    readLine_->setTextFormat(Qt::PlainText);
    readLine_->setAlignment(Qt::AlignCenter);
    readLine_->setForegroundRole(QPalette::PlaceholderText);
    QFont small = readLine_->font();
    small.setPointSizeF(small.pointSizeF() - 1);
    readLine_->setFont(small);
    place(readLine_, 7, 56, 217, 11);
    readLine_->hide();

    auto exportButton = [&](const char* text, const char* tip, int x, int y, int id) {
        auto* button = new QPushButton(text, panel);
        button->setToolTip(tip);
        button->setAutoDefault(false);
        place(button, x, y, 50, 14);
        connect(button, &QPushButton::clicked, this, [this, id] { Command(id); });
        return button;
    };
    gltf_ = exportButton("Export to glTF",
                         "Writes the zone textured, with its objects and lights, as a .glb file "
                         "or a .gltf with its files",
                         63, 39, IDC_EXPORT_GLTF);
    dxf_ = exportButton("Export to DXF",
                        "Writes the zone's triangles as a DXF drawing, a layer for each material, "
                        "listed back to front for the export direction V as the SCR and OBJ files",
                        118, 39, IDC_EXPORT_DXF);
    texturedObj_ = exportButton("Textured OBJ",
                                "Writes the zone model as an OBJ file with its materials (.mtl) "
                                "and textures (PNG), as the command line's --textured",
                                174, 23, IDC_EXPORT_TEXTURED_OBJ);

    recent_ = new QToolButton(panel);
    recent_->setText("Recent");
    recent_->setToolTip("Opens one of the last files opened");
    recent_->setPopupMode(QToolButton::InstantPopup);
    auto* recentMenu = new QMenu(recent_);
    recent_->setMenu(recentMenu);
    connect(recentMenu, &QMenu::aboutToShow, this,
            [this, recentMenu] { FillRecentMenu(recentMenu); });
    place(recent_, 174, 39, 50, 14);
    recent_->setEnabled(!RecentFiles().isEmpty());
    // Enter presses Import, never Quit.
    for (auto* button : panel->findChildren<QPushButton*>()) {
        button->setAutoDefault(button->isDefault());
    }

    // The column under the template: the export options, then the notes.
    auto* column = new QWidget(widget_);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(6, 0, 6, 6);
    MakeExportOptions(column);
    MakeCharacters(column);
    auto* notesTitle = new QLabel("Notes on the open zone:", column);
    notes_ = new QListWidget(column);
    notes_->setWordWrap(true);
    notes_->setToolTip("What the open zone lacks without harm, and what the load left out");
    notes_->setMinimumHeight(48);
    columnLayout->addWidget(notesTitle);
    columnLayout->addWidget(notes_, 1);

    preview_ = new PreviewWindow(widget_);
    preview_->view().onSceneShown = [this] {
        if (zoneShownPending_) {
            zoneShownPending_ = false;
            if (onZoneShown) {
                onZoneShown();
            }
        }
    };
    preview_->setWindowFlags(Qt::Widget);
    preview_->SetExportDirection(window.scene.viewDirection);
    preview_->onExportDirectionChanged = [this](const Vector& direction) {
        if (window_ != nullptr && widget_ != nullptr) {
            window_->scene.viewDirection = direction;
        }
    };

    menuBar_ = new QMenuBar(widget_);
    MakeMenus();

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(panel);
    left->addWidget(column, 1);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addLayout(left);
    body->addWidget(preview_, 1);
    auto* layout = new QVBoxLayout(widget_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(menuBar_);
    layout->addLayout(body, 1);

    // The toolkit made the window of the template's size; it is resizable, with a maximise box.
    widget_->setMinimumSize(0, 0);
    widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (auto* dialog = qobject_cast<QDialog*>(widget_.data())) {
        dialog->setSizeGripEnabled(true);
    }
    widget_->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    widget_->setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    FitIntoScreen();

    for (QWidget* target : {widget_.data(), static_cast<QWidget*>(&preview_->view())}) {
        target->setAcceptDrops(true);
        target->installEventFilter(this);
    }
    // The 3-D view draws in a window of its own, which takes its own drops.
    if (QWindow* canvas = preview_->view().canvasWindow()) {
        canvas->installEventFilter(this);
    }
    connect(widget_, &QObject::destroyed, this, [this] { window_ = nullptr; });
    EnableExports();

    if (!window.fileAtStart.empty()) {
        // Once the window shows, so that what the import has to say has a window to belong to.
        QTimer::singleShot(0, widget_.data(), [this] {
            if (window_ != nullptr) {
                window_->OpenZone(window_->fileAtStart);
            }
        });
    }
}

void QtDesktop::MakeExportOptions(QWidget* column) {
    auto* group = new QGroupBox("Export options", column);
    auto* grid = new QVBoxLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setSpacing(2);
    objects_ = new QCheckBox("Objects", group);
    objects_->setToolTip("The zone's placed objects (opens the zone again; --no-objects off)");
    lights_ = new QCheckBox("Lights", group);
    lights_->setToolTip("The zone's lights (opens the zone again; --no-lights off)");
    invisible_ = new QCheckBox("Invisible surfaces", group);
    invisible_->setToolTip("glTF and textured OBJ: the invisible surfaces too (--invisible)");
    collision_ = new QCheckBox("Collision mesh", group);
    collision_->setToolTip(
        "glTF and textured OBJ: the surfaces a walker collides with, as one "
        "more mesh (--collision)");
    keepParked_ = new QCheckBox("Parked objects", group);
    keepParked_->setToolTip(
        "The objects that the zone keeps far below it, which are left out "
        "(opens the zone again; --keep-parked)");
    polyface_ = new QCheckBox("DXF polyface meshes", group);
    polyface_->setToolTip(
        "DXF: each layer's triangles one polyface mesh rather than a 3DFACE each, "
        "for FreeCAD (--dxf-faces polyface)");
    explodeLeaning_ = new QCheckBox("DXF leaning objects as faces", group);
    explodeLeaning_->setToolTip(
        "DXF: the objects that lean as faces in place rather than inserts, for programs "
        "that ignore an insert's extrusion such as LibreCAD (--explode-leaning)");
    objects_->setChecked(!window_->companions.noObjects);
    lights_->setChecked(!window_->companions.noLights);
    invisible_->setChecked(window_->exportOptions.invisible);
    collision_->setChecked(window_->exportOptions.collision);
    keepParked_->setChecked(window_->exportOptions.keepParked);
    polyface_->setChecked(window_->exportOptions.polyface);
    explodeLeaning_->setChecked(window_->exportOptions.explodeLeaning);
    auto* flags = new QGridLayout;
    flags->addWidget(objects_, 0, 0);
    flags->addWidget(lights_, 0, 1);
    flags->addWidget(invisible_, 1, 0);
    flags->addWidget(collision_, 1, 1);
    flags->addWidget(keepParked_, 2, 0);
    flags->addWidget(polyface_, 2, 1);
    flags->addWidget(explodeLeaning_, 3, 0, 1, 2);
    grid->addLayout(flags);
    auto* models = new QHBoxLayout;
    objectModels_ = new QLabel(group);
    objectModels_->setTextFormat(Qt::PlainText);
    auto* choose = new QPushButton("Object models...", group);
    choose->setAutoDefault(false);
    choose->setToolTip(
        "Names the object archive or WLD file of the objects' models, in the place "
        "of NAME_obj.s3d beside the zone (--object-models)");
    models->addWidget(choose);
    models->addWidget(objectModels_, 1);
    grid->addLayout(models);
    MakeCharacterExportOptions(group, grid);
    column->layout()->addWidget(group);

    auto showModels = [this] {
        const QString named = QString::fromStdString(window_->companions.models);
        objectModels_->setText(named.isEmpty() ? QString("the zone's own")
                                               : QFileInfo(named).fileName());
        objectModels_->setToolTip(named.isEmpty() ? QString("NAME_obj.s3d beside the zone")
                                                  : QDir::toNativeSeparators(named));
    };
    showModels();
    connect(choose, &QPushButton::clicked, this, [this, showModels] {
        ChooseObjectModels();
        showModels();
    });
    connect(objects_, &QCheckBox::toggled, this, [this](bool on) {
        window_->companions.noObjects = !on;
        Reopen();
    });
    connect(lights_, &QCheckBox::toggled, this, [this](bool on) {
        window_->companions.noLights = !on;
        Reopen();
    });
    connect(invisible_, &QCheckBox::toggled, this,
            [this](bool on) { window_->exportOptions.invisible = on; });
    connect(collision_, &QCheckBox::toggled, this,
            [this](bool on) { window_->exportOptions.collision = on; });
    connect(keepParked_, &QCheckBox::toggled, this, [this](bool on) {
        window_->exportOptions.keepParked = on;
        Reopen();
    });
    connect(polyface_, &QCheckBox::toggled, this,
            [this](bool on) { window_->exportOptions.polyface = on; });
    connect(explodeLeaning_, &QCheckBox::toggled, this,
            [this](bool on) { window_->exportOptions.explodeLeaning = on; });
}

void QtDesktop::MakeCharacterExportOptions(QWidget* group, QBoxLayout* layout) {
    characterExport_ = new QWidget(group);
    auto* grid = new QGridLayout(characterExport_);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setSpacing(2);
    split_ = new QCheckBox("Characters: one file a model", characterExport_);
    split_->setToolTip(
        "Export Characters writes each model as MODEL.glb into a folder that it asks for, all "
        "the files or none (--split --out-dir)");
    animationFiles_ = new QPushButton("Animation files...", characterExport_);
    animationFiles_->setAutoDefault(false);
    animationFiles_->setToolTip(
        "Adds a character file or archive whose animation tracks the characters take too "
        "(--animations)");
    auto* clear = new QPushButton("Clear", characterExport_);
    clear->setObjectName("clearAnimationFiles");
    clear->setAutoDefault(false);
    clear->setToolTip("No more animation files");
    animationFilesLine_ = new QLabel(characterExport_);
    animationFilesLine_->setTextFormat(Qt::PlainText);
    animationSources_ = new QLineEdit(characterExport_);
    animationSources_->setPlaceholderText("MODEL=SOURCE ...");
    animationSources_->setToolTip(
        "Models that move with another's animations, as MODEL=SOURCE pairs apart by spaces "
        "(--animation-source); GOL=GIA and PIF=FAF are built in");
    grid->addWidget(split_, 0, 0, 1, 3);
    grid->addWidget(animationFiles_, 1, 0);
    grid->addWidget(animationFilesLine_, 1, 1);
    grid->addWidget(clear, 1, 2);
    grid->addWidget(new QLabel("Lend animations:", characterExport_), 2, 0);
    grid->addWidget(animationSources_, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(characterExport_);
    characterExport_->hide();
    split_->setChecked(window_->exportOptions.split);
    ShowAnimationFiles();
    connect(split_, &QCheckBox::toggled, this,
            [this](bool on) { window_->exportOptions.split = on; });
    connect(animationFiles_, &QPushButton::clicked, this, [this] {
        const QString start = window_->openFile().empty() ? QString::fromStdString(DialogFolder())
                                                          : ToQt(window_->openFile().parent_path());
        QFileDialog dialog(widget_, "Animation Files", start);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters({"Character archives and WLD files (*.s3d *.wld)", "All files (*)"});
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        for (const QString& file : dialog.selectedFiles()) {
            window_->exportOptions.animationFiles.push_back(file.toStdString());
        }
        ShowAnimationFiles();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        window_->exportOptions.animationFiles.clear();
        ShowAnimationFiles();
    });
    connect(animationSources_, &QLineEdit::textChanged, this, [this] { TakeAnimationSources(); });
}

void QtDesktop::ShowAnimationFiles() {
    QStringList names;
    QStringList paths;
    for (const std::string& file : window_->exportOptions.animationFiles) {
        names << QFileInfo(ToQt(file)).fileName();
        paths << QDir::toNativeSeparators(ToQt(file));
    }
    animationFilesLine_->setText(names.isEmpty() ? QString("none") : names.join(", "));
    animationFilesLine_->setToolTip(paths.join('\n'));
}

void QtDesktop::TakeAnimationSources() {
    std::vector<std::string> pairs;
    QStringList wrong;
    for (const QString& word :
         animationSources_->text().split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts)) {
        if (AnimationSourceOf(word.toStdString())) {
            pairs.push_back(word.toStdString());
        } else {
            wrong << word;
        }
    }
    window_->exportOptions.animationSources = std::move(pairs);
    // A word that is no pair is left out of the export, and the field says so.
    animationSources_->setStyleSheet(wrong.isEmpty() ? QString() : QString("color: #b00020"));
    animationSources_->setToolTip(
        wrong.isEmpty() ? QString("Models that move with another's animations, as MODEL=SOURCE "
                                  "pairs apart by spaces (--animation-source); GOL=GIA and "
                                  "PIF=FAF are built in")
                        : "Not MODEL=SOURCE, left out: " + wrong.join(' '));
}

void QtDesktop::MakeCharacters(QWidget* column) {
    auto* group = new QGroupBox("Characters", column);
    charactersBox_ = group;
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    modelChoice_ = new QComboBox(group);
    modelChoice_->setToolTip("The model drawn, skinned as the glTF export writes it");
    animationChoice_ = new QComboBox(group);
    animationChoice_->setToolTip("Its animation, or its rest pose");
    play_ = new QPushButton("Play", group);
    play_->setAutoDefault(false);
    play_->setCheckable(true);
    timeSlider_ = new QSlider(Qt::Horizontal, group);
    timeSlider_->setRange(0, 1000);
    timeSlider_->setToolTip("The time into the animation");
    speedChoice_ = new QComboBox(group);
    for (const char* speed : {"0.25x", "0.5x", "1x", "2x"}) {
        speedChoice_->addItem(speed, QString(speed).chopped(1).toDouble());
    }
    speedChoice_->setCurrentIndex(2);
    speedChoice_->setToolTip("The speed it plays at");
    grid->addWidget(new QLabel("Model:", group), 0, 0);
    grid->addWidget(modelChoice_, 0, 1, 1, 3);
    grid->addWidget(new QLabel("Animation:", group), 1, 0);
    grid->addWidget(animationChoice_, 1, 1, 1, 3);
    grid->addWidget(play_, 2, 0);
    grid->addWidget(timeSlider_, 2, 1, 1, 2);
    grid->addWidget(speedChoice_, 2, 3);
    exportModelAlone_ = new QCheckBox("Export this model alone", group);
    exportModelAlone_->setToolTip(
        "Export Characters writes the chosen model alone, not all of them (--model)");
    grid->addWidget(exportModelAlone_, 3, 0, 1, 3);
    exportCharacters_ = new QPushButton("Export...", group);
    exportCharacters_->setAutoDefault(false);
    exportCharacters_->setToolTip(
        "Writes the characters to glTF with their skeletons and animations, as the command "
        "line's export of their file does");
    grid->addWidget(exportCharacters_, 3, 3);
    connect(exportCharacters_, &QPushButton::clicked, this,
            [this] { Command(IDC_EXPORT_CHARACTERS); });
    connect(exportModelAlone_, &QCheckBox::toggled, this, [this] { ChooseExportModel(); });
    column->layout()->addWidget(group);
    group->hide();

    playTimer_.setInterval(40);
    connect(&playTimer_, &QTimer::timeout, this, [this] {
        const Animation* animation = ChosenAnimation();
        if (animation == nullptr || animation->seconds <= 0.0f) {
            return;
        }
        const double speed = speedChoice_->currentData().toDouble();
        const double step = static_cast<double>(playClock_.restart()) / 1000.0 * speed;
        seconds_ = static_cast<float>(std::fmod(seconds_ + step, animation->seconds));
        const QSignalBlocker quiet(timeSlider_);
        timeSlider_->setValue(static_cast<int>(seconds_ / animation->seconds * 1000.0f));
        DrawCharacter(false);
    });
    connect(play_, &QPushButton::toggled, this, [this](bool on) {
        play_->setText(on ? "Pause" : "Play");
        if (on) {
            playClock_.start();
            playTimer_.start();
        } else {
            playTimer_.stop();
        }
    });
    connect(timeSlider_, &QSlider::valueChanged, this, [this](int value) {
        const Animation* animation = ChosenAnimation();
        seconds_ =
            animation != nullptr ? animation->seconds * static_cast<float>(value) / 1000.0f : 0.0f;
        DrawCharacter(false);
    });
    // A new animation is seen whole at its start (a pose may stand far from the rest pose);
    // its frames keep the camera.
    connect(animationChoice_, &QComboBox::currentIndexChanged, this, [this] {
        seconds_ = 0.0f;
        const QSignalBlocker quiet(timeSlider_);
        timeSlider_->setValue(0);
        DrawCharacter(true);
    });
    connect(modelChoice_, &QComboBox::currentIndexChanged, this, [this] {
        FillAnimations();
        seconds_ = 0.0f;
        ChooseExportModel();
        DrawCharacter(true);
    });
}

int QtDesktop::ChosenModel() const {
    if (window_ == nullptr || modelChoice_->currentIndex() < 0) {
        return -1;
    }
    const int index = modelChoice_->currentData().toInt();
    return index >= 0 && static_cast<size_t>(index) < window_->characters().models.size() ? index
                                                                                          : -1;
}

void QtDesktop::FillAnimations() {
    const QSignalBlocker quiet(animationChoice_);
    animationChoice_->clear();
    animationChoice_->addItem("Rest pose", -1);
    if (const int index = ChosenModel(); index >= 0) {
        const auto& animations =
            window_->characters().models[static_cast<size_t>(index)].animations;
        for (size_t i = 0; i < animations.size(); ++i) {
            const Animation& a = animations[i];
            animationChoice_->addItem(
                QString::fromStdString(a.code +
                                       (a.description.empty() ? "" : " " + a.description)) +
                    QString(" (%1 s)").arg(a.seconds, 0, 'f', 2),
                static_cast<int>(i));
        }
    }
}

void QtDesktop::ChooseExportModel() {
    if (window_ == nullptr) {
        return;
    }
    const int index = ChosenModel();
    window_->exportOptions.model =
        exportModelAlone_->isChecked() && index >= 0
            ? window_->characters().models[static_cast<size_t>(index)].code
            : std::string();
}

const Animation* QtDesktop::ChosenAnimation() const {
    if (window_ == nullptr) {
        return nullptr;
    }
    const auto& models = window_->characters().models;
    const int model = ChosenModel();
    const int animation = animationChoice_->currentData().toInt();
    if (model < 0 || animation < 0 ||
        static_cast<size_t>(animation) >= models[static_cast<size_t>(model)].animations.size()) {
        return nullptr;
    }
    return &models[static_cast<size_t>(model)].animations[static_cast<size_t>(animation)];
}

void QtDesktop::ShowCharacters() {
    play_->setChecked(false);
    const auto& models = window_->characters().models;
    const bool beside = window_->charactersBesideZone();
    charactersBox_->setVisible(!models.empty());
    characterExport_->setVisible(!models.empty());
    {
        const QSignalBlocker quiet(modelChoice_);
        modelChoice_->clear();
        // Beside a zone, the zone comes first and stays drawn until a model is chosen.
        if (beside) {
            modelChoice_->addItem("The zone", -1);
        }
        for (size_t i = 0; i < models.size(); ++i) {
            modelChoice_->addItem(QString::fromStdString(models[i].code), static_cast<int>(i));
        }
        modelChoice_->setCurrentIndex(models.empty() ? -1 : 0);
    }
    FillAnimations();
    seconds_ = 0.0f;
    ChooseExportModel();
    if (!beside) {
        DrawCharacter(true);
    }
}

void QtDesktop::DrawCharacter(bool fit) {
    if (window_ == nullptr || window_->characters().empty()) {
        return;
    }
    const int index = ChosenModel();
    if (index < 0) {
        // The zone that the characters came with, drawn again: made ready off the window's
        // thread, as a load makes it.
        if (window_->charactersBesideZone()) {
            std::optional<PreviewView::PreparedScene> zone;
            const ZoneModel& model = window_->model();
            if (RunInBackground(
                    "Drawing the zone",
                    [&](WorkProgress&) { zone = PreviewView::Prepare(PreviewOfModel(model)); }) &&
                zone) {
                preview_->ShowZone(ToQt(window_->openFile().filename()), std::move(*zone));
            }
        }
        return;
    }
    const ZoneModel posed = PosedCharacter(window_->characters(), static_cast<size_t>(index),
                                           ChosenAnimation(), seconds_);
    preview_->ShowZone(ToQt(window_->openFile().filename()),
                       PreviewView::Prepare(PreviewOfModel(posed)), !fit);
}

void QtDesktop::MakeMenus() {
    auto action = [this](QMenu* menu, const char* name, const QString& text,
                         const QKeySequence& key, auto&& then) {
        auto* made = new QAction(text, widget_);
        made->setObjectName(name);
        if (!key.isEmpty()) {
            made->setShortcut(key);
        }
        made->setShortcutContext(Qt::WindowShortcut);
        widget_->addAction(made);
        menu->addAction(made);
        connect(made, &QAction::triggered, this, then);
        return made;
    };
    auto command = [this](int id) { return [this, id] { Command(id); }; };

    QMenu* file = menuBar_->addMenu("&File");
    action(file, "open", "&Open...", QKeySequence::Open, command(IDC_IMPORT));
    QMenu* recent = file->addMenu("Open &Recent");
    recent->setObjectName("recentMenu");
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { FillRecentMenu(recent); });
    file->addSeparator();
    action(file, "exportScr", "Export as &SCR...", {}, command(IDC_EXPORT_SCR));
    action(file, "exportObj", "Export as O&BJ...", {}, command(IDC_EXPORT_OBJ));
    action(file, "exportTexturedObj", "Export as &textured OBJ...", {},
           command(IDC_EXPORT_TEXTURED_OBJ));
    action(file, "exportGltf", "Export as &glTF...", {}, command(IDC_EXPORT_GLTF));
    action(file, "exportDxf", "Export as &DXF...", {}, command(IDC_EXPORT_DXF));
    action(file, "exportCharacters", "Export &Characters as glTF...", {},
           command(IDC_EXPORT_CHARACTERS));
    file->addSeparator();
    action(file, "objectModels", "Object &Models...", {}, [this] {
        ChooseObjectModels();
        if (objectModels_ != nullptr) {
            const QString named = QString::fromStdString(window_->companions.models);
            objectModels_->setText(named.isEmpty() ? QString("the zone's own")
                                                   : QFileInfo(named).fileName());
        }
    });
    auto* picture = action(file, "savePicture", "Save &Picture of the View...",
                           QKeySequence(Qt::Key_F12), [this] { SavePicture(); });
    picture->setShortcuts({QKeySequence(Qt::Key_F12), QKeySequence("Ctrl+Shift+S")});
    file->addSeparator();
    action(file, "quit", "&Quit", QKeySequence("Ctrl+Q"), command(toolkit::IDOK));

    QMenu* view = menuBar_->addMenu("&View");
    PreviewView& preview = preview_->view();
    action(view, "fit", "&Fit", QKeySequence(), [&preview] { preview.FitAll(); });
    view->addSeparator();
    action(view, "top", "&Top", {}, [&preview] { preview.LookFrom({0.0, -1e-3, 1.0}); });
    action(view, "front", "F&ront", {}, [&preview] { preview.LookFrom({0.0, -1.0, 0.0}); });
    action(view, "side", "&Side", {}, [&preview] { preview.LookFrom({1.0, 0.0, 0.0}); });
    action(view, "iso", "&Iso", {}, [&preview] { preview.LookFrom({1.0, -1.0, 1.0}); });
    view->addSeparator();
    auto checkable = [&](const char* name, const QString& text, QCheckBox* box) {
        QAction* made = action(view, name, text, {}, [box](bool on) { box->setChecked(on); });
        made->setCheckable(true);
        made->setChecked(box->isChecked());
        connect(box, &QCheckBox::toggled, made, &QAction::setChecked);
        return made;
    };
    checkable("wireframe", "&Wireframe", preview_->wireframeBox());
    checkable("invisible", "&Invisible Surfaces", preview_->invisibleBox());
    checkable("lighting", "&Lighting", preview_->lightingBox());
    action(view, "background", "&Background Colour...", {}, [this] { ChooseBackground(); });
    view->addSeparator();
    QAction* fullScreen =
        action(view, "fullScreen", "F&ull Screen", QKeySequence(Qt::Key_F11), [this](bool on) {
            if (on) {
                widget_->showFullScreen();
            } else {
                widget_->showNormal();
            }
        });
    fullScreen->setCheckable(true);
    // Esc leaves full screen; otherwise it stays the window's (see CDialog).
    auto* leave = new QAction(widget_);
    leave->setObjectName("leaveFullScreen");
    leave->setShortcut(Qt::Key_Escape);
    leave->setEnabled(false);
    widget_->addAction(leave);
    connect(leave, &QAction::triggered, fullScreen, [fullScreen] {
        fullScreen->setChecked(false);
        fullScreen->triggered(false);
    });
    connect(fullScreen, &QAction::toggled, leave, &QAction::setEnabled);

    QMenu* help = menuBar_->addMenu("&Help");
    action(help, "keys", "&Keys", QKeySequence(Qt::Key_F1), [this] { ShowKeys(); });
    action(help, "about", "&About Veldmark...", {}, [this] {
        if (window_ != nullptr) {
            toolkit::CWnd::Deliver([this] { window_->OnSysCommand(IDM_ABOUTBOX); });
        }
    });
}

void QtDesktop::FitIntoScreen() {
    QScreen* screen =
        widget_->screen() != nullptr ? widget_->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    // Room for the frame that the window manager adds, which is not known before the window
    // shows: the usual title bar and borders.
    const QSize frame(16, 40);
    const QSize room = available.size() - frame;
    const QSize wanted(std::min(1280, room.width()), std::min(800, room.height()));
    widget_->resize(wanted.expandedTo(widget_->minimumSizeHint()).boundedTo(room));
    widget_->move(available.topLeft() +
                  QPoint((available.width() - widget_->width() - frame.width()) / 2,
                         (available.height() - widget_->height() - frame.height()) / 2));
}

void QtDesktop::EnableExports() {
    const bool open = window_ != nullptr && !window_->openFile().empty();
    const bool tree = open && window_->scene.treeBuilt;
    const bool model = open && !window_->model().empty();
    // A file of characters is written to glTF with its skinned models.
    const bool gltf = model || (open && !window_->characters().empty());
    for (const char* name : {"exportScr", "exportObj", "exportDxf"}) {
        if (QAction* found = Action(name)) {
            found->setEnabled(tree);
        }
    }
    if (QAction* found = Action("exportTexturedObj")) {
        found->setEnabled(model);
    }
    if (QAction* found = Action("exportGltf")) {
        found->setEnabled(gltf);
    }
    if (QAction* found = Action("exportCharacters")) {
        found->setEnabled(open && !window_->characters().empty());
    }
    for (const int id : {IDC_EXPORT_SCR, IDC_EXPORT_OBJ}) {
        if (toolkit::CWnd* control = window_->GetDlgItem(id)) {
            if (QWidget* button = windowSystem_.Widget(*control)) {
                button->setEnabled(tree);
            }
        }
    }
    dxf_->setEnabled(tree);
    gltf_->setEnabled(gltf);
    texturedObj_->setEnabled(model);
    if (QAction* picture = Action("savePicture")) {
        picture->setEnabled(preview_->view().HasScene());
    }
}

void QtDesktop::Reopen() {
    if (window_ != nullptr && !window_->openFile().empty()) {
        const QString file = ToQt(window_->openFile());
        QTimer::singleShot(0, widget_.data(), [this, file] { Open(file); });
    }
}

void QtDesktop::ChooseObjectModels() {
    if (window_ == nullptr) {
        return;
    }
    const QString start = window_->openFile().empty() ? QString::fromStdString(DialogFolder())
                                                      : ToQt(window_->openFile().parent_path());
    QFileDialog dialog(widget_, "Object Models", start);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({"Object archives and WLD files (*.s3d *.wld)", "All files (*)"});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    window_->companions.models = dialog.selectedFiles().constFirst().toStdString();
    Reopen();
}

void QtDesktop::SavePicture() {
    const QImage frame = preview_->view().GrabFrame();
    if (frame.isNull()) {
        QMessageBox::warning(widget_, "Veldmark", "The view has no picture to save.");
        return;
    }
    const QString stem = window_ != nullptr && !window_->openFile().empty()
                             ? ToQt(window_->openFile().stem())
                             : QString("view");
    const QString folder = window_ != nullptr && !window_->openFile().empty()
                               ? ToQt(window_->openFile().parent_path())
                               : QString::fromStdString(DialogFolder());
    QFileDialog dialog(widget_, "Save Picture", QDir(folder).filePath(stem + ".png"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({"PNG pictures (*.png)", "All files (*)"});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    QString target = dialog.selectedFiles().constFirst();
    if (QFileInfo(target).suffix().compare("png", Qt::CaseInsensitive) != 0) {
        target += ".png";
    }
    // Whole or not at all: the picture goes to a new file that then takes the name.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || !frame.save(&out, "PNG") || !out.commit()) {
        QMessageBox::critical(widget_, "Veldmark",
                              "The picture could not be saved to " +
                                  QDir::toNativeSeparators(target) + ": " + out.errorString());
    }
}

void QtDesktop::ChooseBackground() {
    const std::array<float, 3>& now = preview_->view().options().background;
    const QColor chosen =
        QColorDialog::getColor(QColor::fromRgbF(now[0], now[1], now[2]), widget_,
                               "Background Colour", QColorDialog::DontUseNativeDialog);
    if (chosen.isValid()) {
        PreviewOptions options = preview_->view().options();
        options.background = {static_cast<float>(chosen.redF()),
                              static_cast<float>(chosen.greenF()),
                              static_cast<float>(chosen.blueF())};
        preview_->view().SetOptions(options);
    }
}

void QtDesktop::ShowKeys() {
    QMessageBox box(widget_);
    box.setWindowTitle("Veldmark Keys");
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    box.setText(
        "In the 3-D view:\n"
        "  drag: orbit   right or middle drag, Shift+drag: pan   wheel: zoom\n"
        "  W A S D, arrows: fly   E Q, Page Up and Down: rise and sink   Shift: faster\n"
        "  F, Home: fit all\n\n"
        "In the window:\n"
        "  Ctrl+O: open   Ctrl+Q: quit   F1: these keys\n"
        "  F11: full screen   Esc: leave full screen, or cancel a load\n"
        "  F12, Ctrl+Shift+S: save a picture of the view as PNG\n"
        "  Enter, outside the preview: Import");
    box.exec();
}

bool QtDesktop::RunInBackground(const std::string& what,
                                const std::function<void(WorkProgress&)>& work) {
    class Progress final : public WorkProgress {
    public:
        void Step(int done, int total, const std::string& what) override {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = done;
            total_ = total;
            what_ = what;
        }
        void Read(int& done, int& total, QString& what) {
            const std::lock_guard<std::mutex> lock(mutex_);
            done = done_;
            total = total_;
            what = QString::fromStdString(what_);
        }

    private:
        std::mutex mutex_;
        int done_ = 0;
        int total_ = 0;
        std::string what_;
    };
    Progress progress;
    if (widget_ == nullptr) {
        work(progress);
        return true;
    }
    // The dialog takes the window's input at once, so that no command starts meanwhile; the
    // window still draws and its timers run.
    busy_ = true;
    // It stays until the work has ended: Esc and the close box cancel the work, not the dialog.
    class BusyDialog final : public QProgressDialog {
    public:
        using QProgressDialog::QProgressDialog;

    protected:
        void reject() override { emit canceled(); }
        void closeEvent(QCloseEvent* event) override {
            event->ignore();
            emit canceled();
        }
    };
    BusyDialog busy(QString::fromStdString(what), "Cancel", 0, 0, widget_);
    // Its own cancel() would hide it.
    disconnect(&busy, SIGNAL(canceled()), &busy, SLOT(cancel()));
    busy.setObjectName("busy");
    busy.setWindowTitle("Veldmark");
    busy.setWindowModality(Qt::WindowModal);
    busy.setAutoClose(false);
    busy.setAutoReset(false);
    busy.setMinimumDuration(0);
    busy.show();
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &busy, [&] {
        int done = 0;
        int total = 0;
        QString step;
        progress.Read(done, total, step);
        if (total > 0 && !progress.Cancelled()) {
            busy.setMaximum(total);
            busy.setValue(done);
            busy.setLabelText(QString::fromStdString(what) + "\n" + step);
        }
    });
    poll.start(50);
    connect(&busy, &QProgressDialog::canceled, &busy, [&] {
        progress.Cancel();
        busy.setLabelText("Cancelling...");
    });
    std::thread worker([&] {
        work(progress);
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    poll.stop();
    busy_ = false;
    return !progress.Cancelled();
}

void QtDesktop::ZoneRead(const Scene& scene, const ZoneModel& model) {
    prepared_ = PreviewView::Prepare(model.empty() ? PreviewOfScene(scene) : PreviewOfModel(model));
}

void QtDesktop::ZoneOpened(const std::filesystem::path& file, const Scene& scene,
                           const ZoneModel& model) {
    if (window_ == nullptr || widget_ == nullptr) {
        return;
    }
    ShowReadLine();
    if (!window_->openFile().empty()) {
        AddRecent(QFileInfo(ToQt(file)).absoluteFilePath());
    }
    // Made ready off the window's thread, unless the import did not get that far (or was
    // cancelled after that).
    const bool open = !window_->openFile().empty();
    PreviewView::PreparedScene preview =
        prepared_ && open
            ? std::move(*prepared_)
            : PreviewView::Prepare(model.empty() ? PreviewOfScene(scene) : PreviewOfModel(model));
    prepared_.reset();
    preview_->ShowZone(window_->openFile().empty() ? QString() : ToQt(file.filename()),
                       std::move(preview));
    zoneShownPending_ = open;
    EnableExports();
    ShowCharacters();
}

void QtDesktop::ShowReadLine() {
    const bool open = !window_->openFile().empty();
    const QString line = QString::fromStdString(window_->ReadLine());
    readLine_->setText(Elided(line, readLine_->font(), readLine_->width(), 1));
    readLine_->setToolTip(open ? ToQt(window_->openFile()) + '\n' + line : QString());
    readLine_->setVisible(open);
    if (description_ != nullptr) {
        description_->setVisible(!open);
    }
    notes_->clear();
    for (const std::string& note : window_->notes()) {
        notes_->addItem(QString::fromStdString(note));
    }
}

void QtDesktop::NotesChanged() {
    ShowReadLine();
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

void QtDesktop::FillRecentMenu(QMenu* menu) {
    menu->clear();
    const QStringList files = RecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        QAction* entry = menu->addAction(RecentEntryText(i + 1, file));
        entry->setToolTip(QDir::toNativeSeparators(file));
        entry->setStatusTip(entry->toolTip());
        entry->setEnabled(QFileInfo(file).isFile());
        connect(entry, &QAction::triggered, this, [this, file] {
            QTimer::singleShot(0, widget_.data(), [this, file] { Open(file); });
        });
    }
    menu->setToolTipsVisible(true);
    menu->addSeparator();
    QAction* clear = menu->addAction("Clear the list");
    clear->setEnabled(!files.isEmpty());
    connect(clear, &QAction::triggered, this, [this] {
        settings_.remove(kRecentKey);
        recent_->setEnabled(false);
    });
}

bool QtDesktop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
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
            drop->acceptProposedAction();
            // After the drop has ended: the import may show a message box.
            QTimer::singleShot(0, widget_.data(), [this, file] { Open(file); });
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace veldmark
