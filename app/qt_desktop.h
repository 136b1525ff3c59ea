#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <optional>

class QBoxLayout;

#include "app/desktop.h"
#include "app/preview/preview_window.h"
#include "characters/character_model.h"

namespace veldmark {

namespace toolkit {
class QtWindowSystem;
}

// The desktop of the main window on Qt. The main window becomes a resizable window with a menu
// bar (File, View, Help, each command also a key), the template's controls in its upper left
// corner, under them the export options and the notes of what the open zone lacks, and the
// preview filling the rest. It opens within the screen's available area, sized to it. Beside
// the template's buttons: Export to glTF, Export to DXF, Textured OBJ and Recent (the last files
// opened). A line says what the open file gave (in the place of the template's description
// while a file is open). Files dropped anywhere on the window, the 3-D view included, open as if
// imported; the file named on the command line opens once the window shows. Loads run off the
// window's thread behind a progress dialog with a Cancel button (Esc). The recent files and the
// folder of the last file dialog are kept in an INI file.
//
// One window rather than a main window and a preview beside it: a small screen has room for
// one, and the menus, the keys, full screen and drops all belong to the window that shows the
// zone.
class QtDesktop final : public QObject, public Desktop {
public:
    static constexpr int kRecentFiles = 8;

    // Keeps its settings in `settingsFile`; DefaultSettingsFile() is the user's.
    QtDesktop(toolkit::QtWindowSystem& windowSystem, const QString& settingsFile);
    ~QtDesktop() override;

    static QString DefaultSettingsFile();
    // Whether a file is one that the window opens when it is dropped (by its extension).
    static bool IsZoneFile(const QString& path);
    // What the recent files' menu shows of a file: its name, then its folder.
    static QString RecentEntryText(int number, const QString& file);

    void WindowMade(CVeldmarkDlg& window) override;
    void ZoneRead(const Scene& scene, const ZoneModel& model) override;
    void ZoneOpened(const std::filesystem::path& file, const Scene& scene,
                    const ZoneModel& model) override;
    std::string DialogFolder() const override;
    void FileChosen(const std::filesystem::path& file) override;
    void NotesChanged() override;
    bool RunInBackground(const std::string& what,
                         const std::function<void(WorkProgress&)>& work) override;

    // The recent files, the latest first.
    QStringList RecentFiles() const;

    // Called when the first frame of an opened zone, its textures uploaded, has reached the
    // screen.
    std::function<void()> onZoneShown;
    // Quits as the window's Quit does, once it is not busy.
    void Quit();

    // The parts that it made, while the window is there. The menus' actions are children of
    // the window, named by their command ("open", "exportGltf", "fullScreen", ...).
    QAction* Action(const char* name) const;
    QMenuBar* menuBar() const { return menuBar_; }
    QLabel* readLine() const { return readLine_; }
    QListWidget* notesList() const { return notes_; }
    QToolButton* recentButton() const { return recent_; }
    QPushButton* texturedObjButton() const { return texturedObj_; }
    QPushButton* gltfButton() const { return gltf_; }
    QPushButton* dxfButton() const { return dxf_; }
    QCheckBox* objectsBox() const { return objects_; }
    QCheckBox* lightsBox() const { return lights_; }
    QCheckBox* invisibleBox() const { return invisible_; }
    QCheckBox* collisionBox() const { return collision_; }
    QCheckBox* keepParkedBox() const { return keepParked_; }
    QCheckBox* polyfaceBox() const { return polyface_; }
    QCheckBox* explodeLeaningBox() const { return explodeLeaning_; }
    QLabel* objectModelsLine() const { return objectModels_; }
    PreviewWindow* preview() const { return preview_; }
    // The characters of the open file: the model, its animation, Play, the time and the speed.
    QWidget* charactersBox() const { return charactersBox_; }
    QComboBox* modelChoice() const { return modelChoice_; }
    QComboBox* animationChoice() const { return animationChoice_; }
    QPushButton* playButton() const { return play_; }
    QSlider* timeSlider() const { return timeSlider_; }
    QComboBox* speedChoice() const { return speedChoice_; }
    // Whether Export to glTF writes the chosen model alone (the command line's --model).
    QCheckBox* exportModelAloneBox() const { return exportModelAlone_; }
    // Export Characters: the open file's, or those of the zone's character archive.
    QPushButton* exportCharactersButton() const { return exportCharacters_; }
    // The characters' export options, shown while characters are open: each model to a file of
    // its own (--split), the files of more animations (--animations) and the models that move
    // with another's (--animation-source MODEL=SOURCE, as many as the field holds).
    QWidget* characterExportOptions() const { return characterExport_; }
    QCheckBox* splitBox() const { return split_; }
    QPushButton* animationFilesButton() const { return animationFiles_; }
    QLabel* animationFilesLine() const { return animationFilesLine_; }
    QLineEdit* animationSourcesField() const { return animationSources_; }
    // The time into the animation that the view shows, in seconds.
    float animationTime() const { return seconds_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeMenus();
    void MakeExportOptions(QWidget* column);
    void MakeCharacters(QWidget* column);
    // Fills the characters' box from the open file, and shows it when there are some.
    void ShowCharacters();
    // Draws the chosen character at the time; with `fit`, seen whole.
    void DrawCharacter(bool fit);
    // The model that the glTF export writes alone, as the characters' box chooses it.
    void ChooseExportModel();
    // The index of the chosen model among the characters; -1 for the zone they came with.
    int ChosenModel() const;
    // The chosen model's animations in their choice, the rest pose first.
    void FillAnimations();
    void MakeCharacterExportOptions(QWidget* group, QBoxLayout* layout);
    void ShowAnimationFiles();
    // Takes the field's MODEL=SOURCE pairs; says which words are not one.
    void TakeAnimationSources();
    const Animation* ChosenAnimation() const;
    void AddRecent(const QString& file);
    void FillRecentMenu(QMenu* menu);
    // Sizes and places the window within the available area of its screen.
    void FitIntoScreen();
    // Shows what the window says of the open file: the read line and the notes.
    void ShowReadLine();
    // The export commands are there only while a zone is open.
    void EnableExports();
    // Opens the open file again, as the options that it is opened with have changed.
    void Reopen();
    void ChooseObjectModels();
    void SavePicture();
    void ChooseBackground();
    void ShowKeys();
    void Command(int id);
    void Open(const QString& file);

    toolkit::QtWindowSystem& windowSystem_;
    QSettings settings_;
    CVeldmarkDlg* window_ = nullptr;
    QPointer<QWidget> widget_;
    QPointer<QMenuBar> menuBar_;
    QPointer<QLabel> readLine_;
    QPointer<QListWidget> notes_;
    QPointer<QWidget> description_;  // the template's line that the read line takes the place of
    QPointer<QToolButton> recent_;
    QPointer<QPushButton> texturedObj_;
    QPointer<QPushButton> gltf_;
    QPointer<QPushButton> dxf_;
    QPointer<QCheckBox> objects_;
    QPointer<QCheckBox> lights_;
    QPointer<QCheckBox> invisible_;
    QPointer<QCheckBox> collision_;
    QPointer<QCheckBox> keepParked_;
    QPointer<QCheckBox> polyface_;
    QPointer<QCheckBox> explodeLeaning_;
    QPointer<QLabel> objectModels_;
    QPointer<PreviewWindow> preview_;
    QPointer<QWidget> charactersBox_;
    QPointer<QComboBox> modelChoice_;
    QPointer<QComboBox> animationChoice_;
    QPointer<QPushButton> play_;
    QPointer<QSlider> timeSlider_;
    QPointer<QComboBox> speedChoice_;
    QPointer<QCheckBox> exportModelAlone_;
    QPointer<QPushButton> exportCharacters_;
    QPointer<QWidget> characterExport_;
    QPointer<QCheckBox> split_;
    QPointer<QPushButton> animationFiles_;
    QPointer<QLabel> animationFilesLine_;
    QPointer<QLineEdit> animationSources_;
    QTimer playTimer_;
    QElapsedTimer playClock_;
    float seconds_ = 0.0f;
    bool busy_ = false;
    bool zoneShownPending_ = false;  // until the first frame of the zone opened last
    // What ZoneRead made ready for the view; taken by ZoneOpened.
    std::optional<PreviewView::PreparedScene> prepared_;
};

}  // namespace veldmark
