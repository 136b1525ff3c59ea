#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QToolButton>

#include "app/desktop.h"
#include "app/preview/preview_window.h"

namespace veldmark {

namespace toolkit {
class QtWindowSystem;
}

// The desktop of the main window on Qt: a line that says what the open file gave (in the place
// of the template's description while a file is open), under the status line the notes of what
// the zone lacks, beside Export to OBJ an Export to glTF and an Export to DXF button, under Quit
// a Preview button and a Recent button (the last files opened), the preview's own window, files
// dropped on either window opened as if imported, the file named on the command line opened
// once the window shows, and the folder of the last file dialog, where the next one starts. The
// recent files and the folder are kept in an INI file.
class QtDesktop final : public QObject, public Desktop {
public:
    static constexpr int kRecentFiles = 8;

    // Keeps its settings in `settingsFile`; DefaultSettingsFile() is the user's.
    QtDesktop(toolkit::QtWindowSystem& windowSystem, const QString& settingsFile);
    ~QtDesktop() override;

    static QString DefaultSettingsFile();
    // Whether a file is one that the window opens when it is dropped (by its extension).
    static bool IsZoneFile(const QString& path);

    void WindowMade(CVeldmarkDlg& window) override;
    void ZoneOpened(const std::filesystem::path& file, const Scene& scene,
                    const ZoneModel& model) override;
    std::string DialogFolder() const override;
    void FileChosen(const std::filesystem::path& file) override;

    // The recent files, the latest first.
    QStringList RecentFiles() const;

    // The parts that it made, while the window is there.
    QLabel* readLine() const { return readLine_; }
    QLabel* noteLine() const { return noteLine_; }
    QToolButton* recentButton() const { return recent_; }
    QPushButton* previewButton() const { return previewButton_; }
    QPushButton* gltfButton() const { return gltf_; }
    QPushButton* dxfButton() const { return dxf_; }
    PreviewWindow* preview() const { return preview_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddRecent(const QString& file);
    void FillRecentMenu();
    void ShowPreview();
    // Shows what the window says of the open file: the read line and the notes.
    void ShowReadLine();

    toolkit::QtWindowSystem& windowSystem_;
    QSettings settings_;
    CVeldmarkDlg* window_ = nullptr;
    QPointer<QWidget> widget_;
    QPointer<QLabel> readLine_;
    QPointer<QLabel> noteLine_;
    QPointer<QWidget> description_;  // the template's line that the read line takes the place of
    QPointer<QToolButton> recent_;
    QPointer<QPushButton> previewButton_;
    QPointer<QPushButton> gltf_;
    QPointer<QPushButton> dxf_;
    QPointer<PreviewWindow> preview_;
    bool previewPlaced_ = false;
};

}  // namespace veldmark
