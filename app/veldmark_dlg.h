#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/resource.h"
#include "app/toolkit/dialog.h"
#include "base/failure.h"
#include "characters/character_model.h"
#include "io/replacement_file.h"
#include "model/build_model.h"
#include "scene/scene.h"
#include "zone/encoded_textures.h"
#include "zone/zone.h"

namespace veldmark {

// What the exports write besides the zone's visible surfaces, as the command line's export
// options have it: --invisible and --collision for the exports of the zone model (glTF and the
// textured OBJ), --dxf-faces polyface and --explode-leaning for the DXF export, --keep-parked
// for those that take the zone's objects, and for the glTF export of characters --model,
// --split (to a folder: --out-dir), --animations and --animation-source. What the zone is
// opened with (its objects, their models and its lights) is in CVeldmarkDlg::companions;
// keepParked, too, is read when a zone opens, as it decides which objects the zone model holds
// (and the preview shows).
struct WindowExportOptions {
    bool invisible = false;
    bool collision = false;
    bool keepParked = false;      // the objects parked far below the zone, left out without it
    bool polyface = false;        // DXF: each layer's triangles one polyface mesh, not 3DFACEs
    bool explodeLeaning = false;  // DXF: the objects that lean as faces in place, not inserts
    std::string model;            // of the characters: only this model; empty for all
    bool split = false;           // each model to DIR/MODEL.glb, DIR chosen as the export's target
    std::vector<std::string> animationFiles;    // character files or archives, in order
    std::vector<std::string> animationSources;  // "GOL=GIA": GOL moves with GIA's animations
};

// The main window. Import reads a WLD file or a zone archive and builds its scene tree and its
// zone model with the objects and lights that stand in the zone, Export to SCR and Export to
// OBJ write the tree's triangles, Export to glTF the model, Export to DXF the tree's triangles
// on the model's layers, Quit ends the application, and the status line says what the last
// command did. Everything the window loads and builds lives in `scene` and in the model. The
// title names the open file; the desktop, when there is one, adds the rest (see Desktop).
class CVeldmarkDlg : public toolkit::CDialog {
public:
    static constexpr uint32_t IDD = IDD_VELDMARK_DIALOG;

    explicit CVeldmarkDlg(toolkit::CWnd* parent = nullptr);

    // Where the minimised window draws its icon: centred in the client area, each half
    // truncated towards zero.
    static toolkit::CPoint MinimisedIconPosition(const toolkit::CRect& client, int iconWidth,
                                                 int iconHeight);

    bool OnInitDialog() override;
    bool OnCmdMsg(uint32_t id) override;
    void OnImport();
    // Imports a file that the user named another way than through Import: on the command line,
    // by dropping it on the window, from the recent files.
    void OpenZone(const std::filesystem::path& file);
    void OnExportScr();
    void OnExportObj();
    void OnExportTexturedObj();
    void OnExportGltf();
    // Export of the characters to glTF (a .glb or .gltf file, or with the split a folder): as
    // the command line's export of their file writes them.
    void OnExportCharacters();
    void ExportCharacters(const std::string& target);
    // Adds the lines that are not among the notes yet, and has the desktop show them.
    void AddNotes(const std::vector<std::string>& lines);
    // Tells how an export of the zone model went: the triangles saved in the status line and
    // what it left out among the notes, or why it could not be written.
    template <typename Report>
    void TellModelWritten(const Result<Report, OutputError>& written);
    void OnExportDxf();
    void OnOK() override;  // Quit
    void OnDraw();
    void OnSysCommand(uint32_t id) override;
    void OnPaint() override;
    toolkit::HICON OnQueryDragIcon() override;

    // The loaded file, the scene tree and its node map, and the writers' state.
    Scene scene;
    // The limits of Import: what it inflates of an archive, the largest file it reads and what
    // the tree build may copy.
    ArchiveOptions archiveOptions;
    LoadOptions loadOptions;
    BuildOptions buildOptions;
    // The files that make a zone whole besides its own WLD (its objects, their models, its
    // lights): found beside the zone as the command line finds them, unless named here. Import
    // reads them with its own limits above, whatever `load` and `archive` say here.
    CompanionOptions companions;
    WindowExportOptions exportOptions;
    toolkit::HICON icon = nullptr;
    // The window's desktop; null for none.
    Desktop* desktop = nullptr;
    // The file that the program was started with, which the desktop opens once the window
    // shows; empty for none.
    std::filesystem::path fileAtStart;

    // The file whose zone the window holds; empty when none was read.
    const std::filesystem::path& openFile() const { return openFile_; }
    // The zone model of the open file, textured where its bitmaps were found (in its archive,
    // or beside a bare WLD file), its invisible surfaces included, with its placed objects and
    // its lights.
    const ZoneModel& model() const { return model_.model; }
    // The PNG files of its textures, encoded by the first export that writes them and shared by
    // every export after, until another zone is opened.
    const EncodedTextures& encodedTextures() const { return textures_; }
    // What the open file gave: "Read 54 fragments, 314 triangles, 12 textures", and the objects
    // and lights when there are some (", 2829 objects, 140 lights"); empty when none is open.
    std::string ReadLine() const;
    // Every warning on the open zone, one line each, as the command line prints it after
    // "FILE: warning: " (a line of another file, such as the object archive, after that file's
    // name): the archive's and the load's, files of objects that are not there though others
    // need them ("no zone_obj.s3d beside it: ..."), placements, models and lights that lead
    // nowhere, skeletons in a zone, and what an export of it left out. The window has controls
    // where the command line names options. No message box tells them.
    const std::vector<std::string>& notes() const { return notes_; }
    // The characters of the open file, when it is a file of models that holds some: skinned
    // models with their skeletons and animations. Of a zone, those of its character archive
    // beside it, with the models made of meshes alone among them as models without bones.
    const CharacterSet& characters() const { return characters_; }
    // Whether they are those of the zone's character archive beside it (NAME_chr.s3d), shown
    // with the zone; Export to glTF then writes the zone, and Export Characters them.
    bool charactersBesideZone() const { return charactersBesideZone_; }

private:
    struct ExportCommand;
    struct Opened;

    void Import(const std::filesystem::path& file);
    // Reads and builds what `file` holds; runs off the window's thread.
    Opened Read(const std::filesystem::path& file, Scene& into, WorkProgress& progress) const;
    void Export(const ExportCommand& command);
    // Asks where to save: `stem` (else the zone's name) with the command's extension, in the zone's
    // folder (or the folder of the last export); a name with another extension gets the command's,
    // and an existing file is replaced only when the user says so. Empty when the user cancelled.
    std::string SaveTarget(const ExportCommand& command, std::string stem = {});
    static const ExportCommand kGltfCommand;
    // Asks for the folder that a split export writes its files into; an existing .glb file
    // there is replaced only when the user says so. Empty when the user cancelled.
    std::string SaveFolder();
    // Whether there is anything to export; says so when there is not.
    bool HasSomethingToSave(bool model);
    void SetStatus(const std::string& text);
    struct ImportFaults;
    // The models of the zone's character archive, for the characters' box; what the archive gets
    // wrong goes to `faults`, what their build leaves out to `notes`.
    static CharacterSet CharactersBeside(const Zone& beside, std::vector<std::string>& notes,
                                         ImportFaults& faults);
    void ReportImport(const std::filesystem::path& file, const ImportFaults& faults);
    // A file dialog, starting in the desktop's folder.
    intptr_t ChooseFile(toolkit::CFileDialog& dialog);

    std::filesystem::path openFile_;
    std::filesystem::path saveFolder_;  // where the next save dialog starts
    ModelResult model_;
    EncodedTextures textures_;  // of model_
    std::vector<std::string> notes_;
    CharacterSet characters_;
    bool charactersBesideZone_ = false;
    // The open file's zone while it holds characters (or has them beside it), for their export
    // to build them again as the command line does (with the models made of meshes, the model
    // chosen, the animations).
    Zone charactersZone_;
    // The zone whose file the characters are built from: the open one, or its character archive.
    const Zone* CharactersSource() const;
};

}  // namespace veldmark
