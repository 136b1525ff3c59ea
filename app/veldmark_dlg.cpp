#include "app/veldmark_dlg.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "app/about_dlg.h"
#include "app/toolkit/application.h"
#include "base/text.h"
#include "character_export/character_export.h"
#include "characters/build_characters.h"
#include "characters/zone_characters_note.h"
#include "dxf/dxf_writer.h"
#include "gltf/gltf_writer.h"
#include "io/file_names.h"
#include "io/input_files.h"
#include "model/surfaces.h"
#include "scene/export_file.h"
#include "wavefront/obj_writer.h"

namespace veldmark {

using namespace toolkit;

namespace {

constexpr const char* kTitle = "Veldmark 1.1";
constexpr const char* kReady = "Veldmark 1.1 ready!";

// Hide the read-only check box; the folder and the file must exist.
constexpr uint32_t kOpenFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
static_assert(kOpenFlags == 0x1804);

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The chosen file's extension is the expected one, ignoring the case of letters; no extension
// is a wrong one.
bool HasExtension(const CFileDialog& dialog, std::string_view expected) {
    const std::string extension = dialog.GetFileExt();
    return std::equal(extension.begin(), extension.end(), expected.begin(), expected.end(),
                      [](char a, char b) { return Lower(a) == Lower(b); });
}

// What Import opens: WLD files and zone archives, or any file, which the loader then judges.
const FileFilter kZoneFilter{"Zones (*.wld *.s3d)", {"*.wld", "*.s3d"}};
const FileFilter kAllFiles{"All files (*)", {"*"}};

// A note that names the command line's options names the window's controls for them.
std::string InTheWindowsWords(std::string note) {
    constexpr std::pair<std::string_view, std::string_view> kControls[] = {
        {"--object-models", "File > Object Models..."},
        {"--animations", "Animation files..."},
        {"--animation-source", "Lend animations"},
    };
    for (const auto& [option, control] : kControls) {
        if (const size_t at = note.find(option); at != std::string::npos) {
            note.replace(at, option.size(), control);
        }
    }
    return note;
}

std::vector<std::string> InTheWindowsWords(std::vector<std::string> notes) {
    for (std::string& note : notes) {
        note = InTheWindowsWords(std::move(note));
    }
    return notes;
}

std::string Count(uint32_t count, const char* thing) {
    return Format("%u %s%s", count, thing, count == 1 ? "" : "s");
}

// The system's words at the end of a reason ("cannot open the file: Permission denied").
std::string SystemWords(const std::string& reason) {
    const size_t colon = reason.rfind(": ");
    return colon == std::string::npos ? reason : reason.substr(colon + 2);
}

// The words for a file of which nothing could be read; none when the load read the file and
// stopped in it (the message then tells where).
std::optional<std::string> NothingRead(const std::string& name, const WldFile& file) {
    const LoadReport& report = file.report();
    if (report.ok || file.FragmentsRead() != 0) {
        return std::nullopt;
    }
    switch (report.kind) {
        case LoadError::kCannotOpen:
            return name + " cannot be opened: " + SystemWords(report.reason);
        case LoadError::kCannotRead:
            return name + " cannot be read: " + SystemWords(report.reason);
        case LoadError::kFileTooLarge:
            return name + " is too large to read: " + report.reason + ".";
        case LoadError::kOutOfMemory:
            return "Memory ran out while " + name + " was read.";
        case LoadError::kChanged:
            return name + " changed while it was read.";
        case LoadError::kShortHeader:
        case LoadError::kNotWld:
            return name + " is not a WLD file or zone archive.";
        case LoadError::kUnsupportedVersion:
            return name + " is a WLD file of another version: " + report.reason + ".";
        default:
            return std::nullopt;
    }
}

// The words of an export that could not be written: the dialog's own message, then the target
// and the reason.
std::string ExportFailure(const OutputResult& result) {
    return (result.kind == OutputError::kCannotOpen || result.kind == OutputError::kIsInput
                ? "Error opening the file!\n"
                : "Error writing the file!\n") +
           result.message;
}

// The name that the command line's export gives the characters' asset: its input's stem
// ("gfaydark_chr" of gfaydark_chr.s3d).
std::string CharactersName(const Zone& source) {
    return std::filesystem::path(source.archive() != nullptr ? source.archive()->name()
                                                             : source.name())
        .stem()
        .string();
}

}  // namespace

// What an import has to tell besides the load of the zone itself.
struct CVeldmarkDlg::ImportFaults {
    std::optional<std::string> archiveFailure;  // the archive gave no WLD to load
    std::vector<std::string> companionErrors;   // companions that do not read to their end
    std::vector<std::string> characterErrors;   // the character archive beside the zone's
};

struct CVeldmarkDlg::ExportCommand {
    FileFilter filter;
    const char* extension;
    const char* otherExtension;  // one more that the format takes as it is ("gltf"), or null
    ExportFormat format;
};

const CVeldmarkDlg::ExportCommand CVeldmarkDlg::kGltfCommand{
    {"glTF (*.glb *.gltf)", {"*.glb", "*.gltf"}}, "glb", "gltf", ExportFormat::kObj};

// What Read() made of a file, for the window to take once the work has ended.
struct CVeldmarkDlg::Opened {
    CharacterSet characters;
    Zone charactersZone;  // the zone, kept when it holds characters or has them beside it
    bool charactersBesideZone = false;
    bool readable = false;  // the window holds the file (something of it could be read)
    ModelResult model;
    std::vector<std::string> notes;
    ImportFaults faults;
};

CVeldmarkDlg::CVeldmarkDlg(CWnd* parent) : CDialog(IDD, parent), icon(LoadIcon(IDR_MAINFRAME)) {}

CPoint CVeldmarkDlg::MinimisedIconPosition(const CRect& client, int iconWidth, int iconHeight) {
    return {(client.Width() - iconWidth + 1) / 2, (client.Height() - iconHeight + 1) / 2};
}

std::string CVeldmarkDlg::ReadLine() const {
    if (openFile_.empty()) {
        return {};
    }
    const std::string fragments = Count(scene.loadedFile.FragmentsRead(), "fragment");
    const std::string textures =
        Count(static_cast<uint32_t>(model_.model.textures.size()), "texture");
    std::string line = "Read " + fragments + ", " +
                       (scene.treeBuilt ? Count(scene.buildReport().triangles, "triangle")
                                        : std::string("no BSP tree")) +
                       ", " + textures;
    const ZoneModel& model = model_.model;
    if (!model.placements.empty()) {
        line += ", " + Count(static_cast<uint32_t>(model.placements.size()), "object");
    }
    if (!model.lights.empty()) {
        line += ", " + Count(static_cast<uint32_t>(model.lights.size()), "light");
    }
    return line;
}

intptr_t CVeldmarkDlg::ChooseFile(CFileDialog& dialog) {
    if (desktop != nullptr) {
        dialog.SetFolder(desktop->DialogFolder());
    }
    const intptr_t result = dialog.DoModal();
    if (result == IDOK && desktop != nullptr) {
        desktop->FileChosen(dialog.GetPathName());
    }
    return result;
}

bool CVeldmarkDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (CMenu* systemMenu = GetSystemMenu(false)) {
        const std::string about = LoadString(IDS_ABOUTBOX);
        if (!about.empty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, about);
        }
    }
    SetIcon(icon, true);
    SetIcon(icon, false);

    scene.presetDirection = Scene::kPresetDirection;
    scene.treeBuilt = false;
    SetStatus(kReady);
    SetWindowText(kTitle);
    if (desktop != nullptr) {
        desktop->WindowMade(*this);
    }
    return true;
}

bool CVeldmarkDlg::OnCmdMsg(uint32_t id) {
    switch (id) {
        case IDC_IMPORT:
            OnImport();
            return true;
        case IDC_EXPORT_SCR:
            OnExportScr();
            return true;
        case IDC_EXPORT_OBJ:
            OnExportObj();
            return true;
        case IDC_EXPORT_TEXTURED_OBJ:
            OnExportTexturedObj();
            return true;
        case IDC_EXPORT_GLTF:
            OnExportGltf();
            return true;
        case IDC_EXPORT_DXF:
            OnExportDxf();
            return true;
        case IDC_EXPORT_CHARACTERS:
            OnExportCharacters();
            return true;
        case IDOK:
            OnOK();
            return true;
        case IDC_DRAW:
            OnDraw();
            return true;
        default:
            // IDCANCEL and IDC_BUILD_TREE have no handler here.
            return CDialog::OnCmdMsg(id);
    }
}

void CVeldmarkDlg::OnImport() {
    try {
        CFileDialog dialog(true, nullptr, nullptr, kOpenFlags, {kZoneFilter, kAllFiles});
        if (ChooseFile(dialog) != IDOK) {
            return;
        }
        Import(dialog.GetPathName());
    } catch (...) {
        AfxMessageBox("Couldnt find / open file", MB_ICONERROR);
        PostQuitMessage(1);
    }
}

void CVeldmarkDlg::OpenZone(const std::filesystem::path& file) {
    try {
        Import(file);
    } catch (...) {
        AfxMessageBox("Couldnt find / open file", MB_ICONERROR);
        PostQuitMessage(1);
    }
}

CVeldmarkDlg::Opened CVeldmarkDlg::Read(const std::filesystem::path& file, Scene& into,
                                        WorkProgress& progress) const {
    constexpr int kSteps = 4;
    Opened opened;
    // A zone archive gives the zone's WLD entry; any other file goes to the WLD loader. The
    // tree is built from whatever the load read; what stopped it is told afterwards. The files
    // of the zone's objects and lights are read on a thread of their own meanwhile.
    progress.Step(0, kSteps, "Reading " + file.filename().string());
    ZoneOptions options;
    options.load = loadOptions;
    options.archive = archiveOptions;
    options.companions = companions;
    options.withCharacters = true;
    Zone zone = veldmark::OpenZone(file.string(), options, &into);
    if (progress.Cancelled()) {
        return opened;
    }
    progress.Step(1, kSteps, "Building the scene tree");
    BuildZone(zone, {.tree = buildOptions});
    ImportFaults& faults = opened.faults;
    // Every warning is a note, in the command line's words: those of the open file without
    // its "FILE: warning: ", those of another file (a companion's, the character archive's)
    // after that file's name.
    opened.notes = zone.Warnings().Lines();
    if (!zone.opened()) {
        faults.archiveFailure = zone.error().message;
        return opened;
    }
    if (NothingRead(file.string(), into.loadedFile) || progress.Cancelled()) {
        return opened;
    }
    opened.readable = true;
    for (const std::string& warning : into.loadedFile.report().warnings.Lines()) {
        opened.notes.push_back(warning);
    }
    if (const std::optional<std::string> note = ZoneCharactersNote(into.loadedFile)) {
        opened.notes.push_back(*note);
    }
    progress.Step(2, kSteps, "Building the zone model and placing its objects and lights");
    ModelOptions modelOptions;
    modelOptions.invisible = true;  // for the preview, which shows them on request
    modelOptions.keepParked = exportOptions.keepParked;
    BuiltZone built = BuildZone(zone, {.model = modelOptions});
    opened.model = std::move(built.model);
    // What the companions hold, as far as they could be read.
    if (built.companions != nullptr) {
        const Companions& found = *built.companions;
        for (const std::string& note : found.notes.Lines()) {
            opened.notes.push_back(InTheWindowsWords(note));
        }
        for (const CompanionWarning& warning : found.warnings) {
            opened.notes.push_back(warning.file + ": " + warning.line);
        }
        for (const CompanionError& error : found.errors) {
            faults.companionErrors.push_back(error.message);
        }
    }
    // A file of models (no BSP tree) may hold characters: skinned models and their animations.
    // A zone may have its character archive beside it, read meanwhile.
    const bool holdsTree = HoldsTree(into.loadedFile);
    if (!holdsTree && !progress.Cancelled()) {
        CharacterResult built = BuildCharacters(into.loadedFile, zone.bitmaps());
        opened.characters = std::move(built.set);
        const std::vector<std::string> told = InTheWindowsWords(ToldOfCharacters(built.report));
        opened.notes.insert(opened.notes.end(), told.begin(), told.end());
    } else if (const Zone* beside = holdsTree ? zone.characters() : nullptr;
               beside != nullptr && !progress.Cancelled()) {
        opened.characters = CharactersBeside(*beside, opened.notes, faults);
        opened.charactersBesideZone = !opened.characters.empty();
    }
    if (!opened.characters.empty()) {
        opened.charactersZone = std::move(zone);
    }
    // Everything the model leaves out, one line a kind: bitmaps not there, objects that lead
    // nowhere; the models made of skeletons only when they are not shown as characters.
    const std::vector<std::string> leftOut =
        opened.characters.empty() || opened.charactersBesideZone
            ? opened.model.report.Problems()
            : opened.model.report.skipped.LinesBut(ModelSkipKind::kModelNeedsSkeleton);
    opened.notes.insert(opened.notes.end(), leftOut.begin(), leftOut.end());
    if (const uint32_t parked = opened.model.report.parked; parked != 0) {
        opened.notes.push_back(Format("%s parked below the zone left out (Parked objects keeps %s)",
                                      Count(parked, "object").c_str(),
                                      parked == 1 ? "it" : "them"));
    }
    if (desktop != nullptr && !progress.Cancelled()) {
        progress.Step(3, kSteps, "Preparing the view");
        desktop->ZoneRead(into, opened.model.model);
    }
    progress.Step(kSteps, kSteps, "Done");
    return opened;
}

CharacterSet CVeldmarkDlg::CharactersBeside(const Zone& beside, std::vector<std::string>& notes,
                                            ImportFaults& faults) {
    const std::string archive =
        beside.archive() != nullptr ? beside.archive()->name() : beside.name();
    for (const std::string& warning : beside.Warnings().Lines()) {
        notes.push_back(archive + ": " + warning);
    }
    if (!beside.opened()) {
        faults.characterErrors.push_back(beside.error().message);
        return {};
    }
    if (!beside.loaded()) {
        // What was read before the damage is shown.
        faults.characterErrors.push_back(beside.name() + ": " + beside.file().report().Describe());
    }
    // As the command line's export of the archive builds them: its models made of meshes alone
    // among them, so that an archive without skeletons shows its models all the same.
    CharacterLibrary library = BuildCharacterLibrary(beside.file(), beside.bitmaps(), {});
    // Models without skeletons alone are a file of models, which the command line exports as
    // one: the window shows them when the archive is opened itself.
    const auto& models = library.set.models;
    if (library.ok && std::none_of(models.begin(), models.end(),
                                   [](const CharacterModel& m) { return !m.bones.empty(); })) {
        notes.push_back(
            Format("%s beside the zone holds no characters with skeletons, %s made of meshes alone "
                   "(open it to see them)",
                   std::filesystem::path(archive).filename().string().c_str(),
                   Count(static_cast<uint32_t>(models.size()), "model").c_str()));
        return {};
    }
    for (const std::string& line : library.told) {
        notes.push_back(beside.name() + ": " + InTheWindowsWords(line));
    }
    return std::move(library.set);
}

const Zone* CVeldmarkDlg::CharactersSource() const {
    return charactersBesideZone_ ? charactersZone_.characters() : &charactersZone_;
}

void CVeldmarkDlg::Import(const std::filesystem::path& file) {
    charactersZone_ = Zone();  // its file is the scene's, released next
    charactersBesideZone_ = false;
    scene.loadedFile.Release();
    scene.ReleaseTree();
    // The files of the zone before are no longer inputs that an export must leave alone.
    ForgetInputFiles();
    openFile_.clear();
    model_ = ModelResult{};
    textures_.Clear();
    characters_ = CharacterSet{};
    notes_.clear();
    // The work runs off the window's thread where there is a desktop to wait with. Nothing on
    // the window's thread touches the scene meanwhile: the desktop takes the window's input
    // until the work has ended.
    std::optional<Opened> opened;
    std::exception_ptr failure;
    auto work = [&](WorkProgress& progress) {
        try {
            opened.emplace(Read(file, scene, progress));
        } catch (...) {
            failure = std::current_exception();
        }
    };
    bool finished = true;
    if (desktop != nullptr) {
        finished = desktop->RunInBackground("Opening " + file.filename().string(), work);
    } else {
        SilentProgress silent;
        work(silent);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (!finished || !opened) {
        // What was read so far goes: the window holds nothing, as before the first open.
        scene.loadedFile.Release();
        scene.ReleaseTree();
        SetStatus("Opening " + file.filename().string() + " cancelled");
        SetWindowText(kTitle);
        if (desktop != nullptr) {
            desktop->ZoneOpened(file, scene, model_.model);
        }
        return;
    }
    openFile_ = opened->readable ? file : std::filesystem::path();
    saveFolder_ = file.parent_path();
    model_ = std::move(opened->model);
    notes_ = std::move(opened->notes);
    characters_ = std::move(opened->characters);
    charactersBesideZone_ = opened->charactersBesideZone;
    charactersZone_ = std::move(opened->charactersZone);
    scene.verticesSaved = 0;
    SetStatus(kReady);
    SetWindowText(openFile_.empty() ? kTitle : openFile_.filename().string() + " - " + kTitle);
    if (desktop != nullptr) {
        desktop->ZoneOpened(file, scene, model_.model);
    }
    ReportImport(file, opened->faults);
}

void CVeldmarkDlg::OnExportScr() {
    Export({{"ICAD Script (*.scr)", {"*.scr"}}, "scr", nullptr, ExportFormat::kScr});
}

void CVeldmarkDlg::OnExportObj() {
    Export({{"OBJ File (*.obj)", {"*.obj"}}, "obj", nullptr, ExportFormat::kObj});
}

bool CVeldmarkDlg::HasSomethingToSave(bool model) {
    if (model ? model_.model.empty() : !scene.treeBuilt) {
        AfxMessageBox("Nothing to save: open a zone first.", MB_ICONINFORMATION);
        return false;
    }
    return true;
}

std::string CVeldmarkDlg::SaveTarget(const ExportCommand& command, std::string stem) {
    if (stem.empty()) {
        stem = openFile_.empty() ? std::string("Zone") : openFile_.stem().string();
    }
    // The platform's question comes before the extension is added; this one after.
    CFileDialog dialog(false, command.extension, (stem + "." + command.extension).c_str(), 0,
                       {command.filter, kAllFiles});
    if (!saveFolder_.empty()) {
        dialog.SetFolder(saveFolder_.string());
    }
    const intptr_t result = dialog.DoModal();
    if (result != IDOK) {
        return {};
    }
    std::string target = dialog.GetPathName();
    if (!HasExtension(dialog, command.extension) &&
        (command.otherExtension == nullptr || !HasExtension(dialog, command.otherExtension))) {
        target += std::string(".") + command.extension;
    }
    saveFolder_ = std::filesystem::path(target).parent_path();
    if (desktop != nullptr) {
        desktop->FileChosen(target);
    }
    std::error_code unknown;
    if (std::filesystem::exists(target, unknown) &&
        AfxMessageBox(std::filesystem::path(target).filename().string() +
                          " already exists.\nDo you want to replace it?",
                      MB_YESNO | MB_ICONWARNING) != IDYES) {
        return {};
    }
    return target;
}

void CVeldmarkDlg::Export(const ExportCommand& command) {
    if (!HasSomethingToSave(false)) {
        return;
    }
    try {
        const std::string target = SaveTarget(command);
        if (target.empty()) {
            return;
        }
        // The text goes to a new file beside the target, which replaces the target only once
        // every byte is written; a failed export leaves the target, the count and the status
        // line as they were.
        const int32_t verticesBefore = scene.verticesSaved;
        const OutputResult result =
            ExportTree(scene, std::filesystem::path(target), command.format);
        if (result.ok()) {
            SetStatus(Format("Verteces Saved = %d", scene.verticesSaved));
        } else {
            scene.verticesSaved = verticesBefore;
            MessageBox(ExportFailure(result), nullptr, MB_ICONERROR);
        }
    } catch (...) {
        AfxMessageBox("Couldnt open file for writing.", MB_ICONERROR);
        PostQuitMessage(1);
    }
}

void CVeldmarkDlg::OnExportTexturedObj() {
    if (!HasSomethingToSave(true)) {
        return;
    }
    try {
        const std::string target =
            SaveTarget({{"Textured OBJ (*.obj)", {"*.obj"}}, "obj", nullptr, ExportFormat::kObj});
        if (target.empty()) {
            return;
        }
        // As the command line's --textured writes it: the .obj with its .mtl and PNG pictures.
        TellModelWritten(
            WriteObj(model_.model, textures_.Of(model_.model), target,
                     {.invisible = exportOptions.invisible, .collision = exportOptions.collision}));
    } catch (...) {
        AfxMessageBox("Couldnt open file for writing.", MB_ICONERROR);
        PostQuitMessage(1);
    }
}

void CVeldmarkDlg::OnExportGltf() {
    // A file of characters is written whole, its skinned models with the others; a zone with
    // its characters beside it is written as a zone.
    if (!characters_.empty() && !charactersBesideZone_) {
        OnExportCharacters();
        return;
    }
    if (!HasSomethingToSave(true)) {
        return;
    }
    try {
        const std::string target = SaveTarget(kGltfCommand);
        if (target.empty()) {
            return;
        }
        // As the command line writes it: the surfaces that are drawn, textured, one file new
        // then renamed (a .gltf with its .bin and pictures, placed before it).
        GltfOptions options;
        options.binary = LowerExtension(target) != ".gltf";
        options.invisible = exportOptions.invisible;
        options.collision = exportOptions.collision;
        options.name = openFile_.stem().string();
        TellModelWritten(WriteGltf(model_.model, textures_.Of(model_.model), target, options));
    } catch (...) {
        AfxMessageBox("Couldnt open file for writing.", MB_ICONERROR);
        PostQuitMessage(1);
    }
}

template <typename Report>
void CVeldmarkDlg::TellModelWritten(const Result<Report, OutputError>& written) {
    if (!written.ok()) {
        MessageBox(ExportFailure(written.failure()), nullptr, MB_ICONERROR);
        return;
    }
    SetStatus(Format("Triangles Saved = %llu",
                     static_cast<unsigned long long>(written.value().triangles)));
    AddNotes(written.value().skipped.Lines());
}

void CVeldmarkDlg::AddNotes(const std::vector<std::string>& lines) {
    bool added = false;
    for (const std::string& line : lines) {
        if (std::find(notes_.begin(), notes_.end(), line) == notes_.end()) {
            notes_.push_back(line);
            added = true;
        }
    }
    if (added && desktop != nullptr) {
        desktop->NotesChanged();
    }
}

std::string CVeldmarkDlg::SaveFolder() {
    CFileDialog dialog(false);
    dialog.ChooseFolders();
    if (!saveFolder_.empty()) {
        dialog.SetFolder(saveFolder_.string());
    }
    if (dialog.DoModal() != IDOK) {
        return {};
    }
    const std::filesystem::path folder = dialog.GetPathName();
    saveFolder_ = folder;
    if (desktop != nullptr) {
        desktop->FileChosen(folder);
    }
    // Files of the models' names are replaced: asked once for the folder.
    std::error_code unknown;
    bool holdsGlb = false;
    for (std::filesystem::directory_iterator entry(folder, unknown), end; !unknown && entry != end;
         entry.increment(unknown)) {
        holdsGlb = holdsGlb || LowerExtension(entry->path()) == ".glb";
    }
    if (holdsGlb && AfxMessageBox(folder.filename().string() +
                                      " already holds .glb files.\nDo you want to replace those "
                                      "named as the models are?",
                                  MB_YESNO | MB_ICONWARNING) != IDYES) {
        return {};
    }
    return folder.string();
}

void CVeldmarkDlg::OnExportCharacters() {
    const Zone* source = characters_.empty() ? nullptr : CharactersSource();
    if (source == nullptr) {
        AfxMessageBox(
            "Nothing to save: open a file of characters, or a zone with its character "
            "archive beside it.",
            MB_ICONINFORMATION);
        return;
    }
    try {
        const std::string target =
            exportOptions.split ? SaveFolder() : SaveTarget(kGltfCommand, CharactersName(*source));
        if (!target.empty()) {
            ExportCharacters(target);
        }
    } catch (...) {
        AfxMessageBox("Couldnt open file for writing.", MB_ICONERROR);
        PostQuitMessage(1);
    }
}

void CVeldmarkDlg::ExportCharacters(const std::string& target) {
    const Zone* source = CharactersSource();
    if (source == nullptr) {
        return;
    }
    CharacterExportOptions options;
    options.model = exportOptions.model;
    // The files of more animations, read for this export as the command line reads them.
    std::vector<Zone> animationZones;
    animationZones.reserve(exportOptions.animationFiles.size());
    for (const std::string& name : exportOptions.animationFiles) {
        ZoneOptions zoneOptions;
        zoneOptions.load = loadOptions;
        zoneOptions.archive = archiveOptions;
        zoneOptions.withCompanions = false;
        const Zone& zone = animationZones.emplace_back(veldmark::OpenZone(name, zoneOptions));
        if (!zone.opened() || !zone.loaded()) {
            MessageBox("The animations of " + name + " cannot be read:\n" +
                           (zone.opened() ? zone.loadFailure().message : zone.error().message),
                       nullptr, MB_ICONERROR);
            return;
        }
        options.animationFiles.push_back({&zone.file(), zone.name()});
    }
    for (const std::string& pair : exportOptions.animationSources) {
        if (std::optional<AnimationSource> lent = AnimationSourceOf(pair)) {
            options.animationSources.push_back(std::move(*lent));
        }
    }
    CharacterLibrary library = BuildCharacterLibrary(source->file(), source->bitmaps(), options);
    animationZones.clear();  // the set holds what the writer takes
    if (!library.ok || library.set.models.empty()) {
        std::string text = "Nothing to save.";
        for (const std::string& line : library.told) {
            text += "\n" + line;
        }
        MessageBox(text, nullptr, MB_ICONERROR);
        return;
    }
    AddNotes(InTheWindowsWords(library.told));
    const CharacterFilesResult written =
        exportOptions.split
            ? WriteCharacterFilesEach(library.set, target)
            : WriteCharacterFile(library.set, target, LowerExtension(target) != ".gltf",
                                 CharactersName(*source));
    if (written.ok()) {
        const CharacterCounts& counts = written.value().counts;
        SetStatus(Format("Models Saved = %zu, Triangles Saved = %llu", counts.models,
                         static_cast<unsigned long long>(counts.triangles)) +
                  (exportOptions.split ? Format(", in %zu files", written.value().files) : ""));
        AddNotes(written.value().gltf.skipped.Lines());
    } else {
        MessageBox(ExportFailure(written.failure()), nullptr, MB_ICONERROR);
    }
}

void CVeldmarkDlg::OnExportDxf() {
    if (!HasSomethingToSave(false)) {
        return;
    }
    try {
        const std::string target =
            SaveTarget({{"DXF Drawing (*.dxf)", {"*.dxf"}}, "dxf", nullptr, ExportFormat::kObj});
        if (target.empty()) {
            return;
        }
        // As the command line writes it: the tree's triangles in the order that V gives, as the
        // SCR and OBJ files list them, on the layers of the model's materials; new, then renamed.
        const Result<DxfReport, OutputError> result =
            WriteDxf(scene, model_.model, target,
                     {.faces = exportOptions.polyface ? DxfFaces::kPolyface : DxfFaces::k3dFace,
                      .explodeLeaning = exportOptions.explodeLeaning});
        if (!result.ok()) {
            MessageBox(ExportFailure(result.failure()), nullptr, MB_ICONERROR);
            return;
        }
        const DxfReport& drawn = result.value();
        SetStatus(Format("Faces Saved = %llu", static_cast<unsigned long long>(drawn.faces)));
        AddNotes(drawn.Problems());
    } catch (...) {
        AfxMessageBox("Couldnt open file for writing.", MB_ICONERROR);
        PostQuitMessage(1);
    }
}

// Quit, the window's own way to close: the application ends with status 0.
void CVeldmarkDlg::OnOK() {
    if (scene.treeBuilt) {
        scene.loadedFile.Release();
        scene.ReleaseTree();
    }
    PostQuitMessage(0);
    CDialog::OnOK();
}

void CVeldmarkDlg::OnDraw() {}

void CVeldmarkDlg::OnSysCommand(uint32_t id) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    } else {
        CDialog::OnSysCommand(id);
    }
}

void CVeldmarkDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    dc.EraseIconBackground();
    CRect client;
    GetClientRect(&client);
    const int iconSize = GetIconSize();
    const CPoint at = MinimisedIconPosition(client, iconSize, iconSize);
    dc.DrawIcon(at.x, at.y, icon);
}

HICON CVeldmarkDlg::OnQueryDragIcon() {
    return icon;
}

void CVeldmarkDlg::SetStatus(const std::string& text) {
    if (CWnd* status = GetDlgItem(IDC_STATUS)) {
        status->SetWindowText(text);
    }
}

// A load that failed, or ended before the count of fragments that the file declares, a build
// that had to leave parts of the file out, and files of the zone's objects and lights that
// could not be read (the window shows what was read of them) are told to the user in a box;
// warnings are not, they are notes (see notes()). A file of which
// nothing could be read is named with what is wrong with it.
void CVeldmarkDlg::ReportImport(const std::filesystem::path& path, const ImportFaults& faults) {
    const WldFile& file = scene.loadedFile;
    const LoadReport& report = file.report();
    const uint32_t read = file.FragmentsRead();
    std::string text;
    auto section = [&text](const char* title, const std::vector<std::string>& lines) {
        if (lines.empty()) {
            return;
        }
        if (!text.empty()) {
            text += "\n\n";
        }
        text += title;
        for (const std::string& line : lines) {
            text += '\n';
            text += line;
        }
    };
    if (faults.archiveFailure) {
        // The archive gave no WLD to load: its words name it, the entry and the place.
        text = *faults.archiveFailure;
    } else if (const std::optional<std::string> nothing = NothingRead(path.string(), file)) {
        text = *nothing;
    } else if (!report.ok) {
        text = Format("The file could not be read to its end: %s.\n%s read before that.",
                      report.Describe().c_str(),
                      (Count(read, "fragment") + (read == 1 ? " was" : " were")).c_str());
    } else if (read < file.declaredCount) {
        text = Format("The file declares %s, but only %u %s read: %s.",
                      Count(file.declaredCount, "fragment").c_str(), read,
                      read == 1 ? "was" : "were", report.reason.c_str());
    }
    section("The scene tree leaves parts of the file out:", scene.buildReport().Problems());
    section("The files of the zone's objects and lights could not all be read:",
            faults.companionErrors);
    section("The zone's character archive could not all be read:", faults.characterErrors);
    if (!text.empty()) {
        AfxMessageBox(text, MB_ICONWARNING);
    }
}

}  // namespace veldmark
