// The main window: toolbar, canvas view, side panel, status bar and menus over the one
// collage document. It shows the document and turns commands into document operations.
#pragma once
#include "backgrounds/TBackgroundTabs.h"
#include "decorations/Geometry.h"
#include "document/Document.h"
#include "files/DocumentFiles.h"
#include "files/Settings.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>
#include <utility>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPrinter;
class QRadioButton;
class QColorDialog;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolBar;
class QVBoxLayout;

namespace tessaria {
class TPdfOptions;
class TPreferences;
class TLayersPanel;


class TThumbnailLoader;

class TBackgroundTabs;
class TCollapsiblePanel;
class TImgView32;
class TAboutTSA;
class TCompress;
class TGifType;
class TFull;

// The side panel's sections other than the start panel. They are hidden until a document is
// open, so they are made the first time any of them is wanted (or just after the window's first
// paint), and the window shows without paying for them.
struct TSideSections {
    TCollapsiblePanel* Image = nullptr;
    TCollapsiblePanel* CollageProperties = nullptr;
    TCollapsiblePanel* LayerProperties = nullptr;
    TCollapsiblePanel* Crop = nullptr;
    TCollapsiblePanel* Layers = nullptr;
    // Image
    QComboBox* ScaleCombo = nullptr;
    QCheckBox* ImageInterpolate = nullptr;
    // Collage Properties: its tabs (the Background, Selector and Clip Art tabs' own object), the galleries
    QTabWidget* PropertyTabs = nullptr;
    TBackgroundTabs* Backgrounds = nullptr;
    QComboBox* AtmosphereTarget = nullptr;
    QMap<QString, QListWidget*> Galleries;
    // Layer Properties
    QSlider* LayerOpacity = nullptr;
    QCheckBox* LayerInterpolate = nullptr;
    QCheckBox* KeepProportions = nullptr;
    QCheckBox* Cropped = nullptr;
    // Crop Layer
    QComboBox* CropProportions = nullptr;
    QCheckBox* CropPortrait = nullptr;
    QPushButton* PerspectiveApply = nullptr; // the Perspective tab's "Apply effect"
    QCheckBox* PerspectiveRound = nullptr;   // and its "Round corners"
    // Layers
    TLayersPanel* LayersList = nullptr;
};

class TMainForm : public QMainWindow, public IDocumentObserver {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    TDocument& Document() { return m_doc; }
    TImgView32* ImgView() const { return m_view; }
    const TRecentList& Recent() const { return m_recent; }

    // Runs a command; a tessaria::Error (or any std::exception) is shown in the error box.
    void RunCommand(const std::function<void()>& command);
    // Long file work beside the window: the first status panel says what is being done
    // ("Saving ...") while it runs, and "Ready" when it failed (the caller shows the result).
    void RunBusy(const QString& label, const std::function<void()>& work);
    // Recomputes every menu's enabled states from the document (as when a menu opens).
    void UpdateMenus();

    // The commands' actions, by their caption path ("File/Save", "Selection/Rotate/Clockwise 90").
    QAction* Action(const QString& path) const;
    // Every menu, pop-up and toolbar entry, by path.
    QList<QAction*> Actions() const { return m_actions.values(); }

    // Side panel sections.
    TCollapsiblePanel* ImagePanel() const { return Side().Image; }
    TCollapsiblePanel* CollagePropertiesPanel() const { return Side().CollageProperties; }
    TCollapsiblePanel* LayerPropertiesPanel() const { return Side().LayerProperties; }
    TCollapsiblePanel* StartPanel() const { return m_start; }
    TCollapsiblePanel* CropPanel() const { return Side().Crop; }
    QComboBox* CropProportions() const { return Side().CropProportions; }
    QCheckBox* CropPortrait() const { return Side().CropPortrait; }
    QWidget* SidePanel() const { return m_sidePanel; }
    // Whether the hidden sections have been made yet.
    bool SideSectionsMade() const { return m_side != nullptr; }
    bool SidePanelOnLeft() const { return m_panelLeft; }
    QLabel* StartLink(int i) const { return m_labs[i]; }
    QComboBox* ScaleCombo() const { return Side().ScaleCombo; }
    QSlider* LayerOpacity() const { return Side().LayerOpacity; }
    QCheckBox* LayerInterpolate() const { return Side().LayerInterpolate; }
    QCheckBox* KeepProportions() const { return Side().KeepProportions; }
    QCheckBox* ImageInterpolate() const { return Side().ImageInterpolate; }
    QLabel* StatusPanel(int i) const { return m_status[i]; }
    QListWidget* Gallery(const QString& folder) const;
    QMenu* RecentMenu() const { return m_recentMenu; }
    QMenu* LayerPopup() const { return m_layerPopup; }

    // Commands that tests and other windows call directly.
    void FitToWindow();
    void ActualSize();
    void ScaleComboChange(const QString& text);
    void SelectBackgroundColor(QColor color); // "Select Color" after the dialog's OK
    void ToggleChess();
    void ShowHelp();

    // --- files -------------------------------------------------------------------------
    // Opens a project or picture as the document; a failed open leaves the current document
    // as it was and shows the error box. True on success.
    bool OpenDocument(const std::string& path);
    void OpenCommand();
    // "Save": true only when the document was really written.
    bool SaveCommand();
    // "Save As...": true only when a file was written.
    bool SaveAsCommand();
    // Edit -> "Preferences…": the undo history's steps and memory.
    void PreferencesCommand();
    // One wheel step in or out (Ctrl++ and Ctrl+-).
    void ZoomStep(bool in);
    TPreferences* PreferencesDialog() const { return m_preferences; }
    TLayersPanel* LayersList() const { return Side().LayersList; }
    TCollapsiblePanel* LayersPanel() const { return Side().Layers; }
    // The dialog "Export Collage To" uses (made on first use; for tests).
    QFileDialog* ExportDialog() const { return m_exportDialog; }
    // "Export Collage To" entry `position` (0 = BMP ... 4 = TIFF).
    void ExportCommand(int position);
    // An export dialog set to the last export folder (else the document's) and the document's
    // name with `ext`.
    void PresetExportName(QFileDialog* dialog, const QString& ext);
    // The collage as a one-page PDF (the page chosen in "Export to PDF").
    void ExportPdfCommand();
    TPdfOptions* PdfOptionsDialog();
    void FullScreenPreview();
    void OpenRecent(int index);
    // The file named on the command line: the arguments joined by single spaces.
    void OpenFromCommandLine(const QStringList& arguments);
    // "Save changes to the file?" when the document changed: true when it may be closed.
    bool AskSaveChanges();
    const std::string& FileName() const { return m_fileName; }
    // The dialogs are made on first use (start-up stays short).
    QFileDialog* OpenDialog();
    QFileDialog* SaveDialog();
    TCompress* CompressDialog();
    TGifType* GifDialog();
    TFull* FullDialog();
    int SaveFilterIndex() const { return m_saveFilterIndex; }

    // "New": the new project dialog, then a white canvas of the chosen size.
    void NewCommand();
    class TTemplates* NewProjectDialog();

    // --- backgrounds ---------------------------------------------------------------------
    // The Background, Selector and Clip Art tabs (backgrounds/TBackgroundTabs.h).
    TBackgroundTabs& Backgrounds() const { return *Side().Backgrounds; }
    void SelectBackgroundSource(int source) { Backgrounds().SelectBackgroundSource(source); }
    void SetGradientKind(int kind) { Backgrounds().SetGradientKind(kind); }
    QRadioButton* BackgroundRadio(int source) const { return Backgrounds().BackgroundRadio(source); }
    QComboBox* GradientList() const { return Backgrounds().GradientList(); }
    class TAlbum* PictureDialog2() const { return Backgrounds().PictureDialog(); }
    class TAlbum2* AlbumDialog() const { return Backgrounds().AlbumDialog(); }
    class TTextur* TextureDialog() const { return Backgrounds().TextureDialog(); }
    uint32_t SolidColor() const { return Backgrounds().SolidColor(); }
    void SetGradientColors(uint32_t gc2, uint32_t gc1) { Backgrounds().SetGradientColors(gc2, gc1); }
    QRadioButton* SelectorRadio(int i) const { return Backgrounds().SelectorRadio(i); }
    QComboBox* SelectorDirection() const { return Backgrounds().SelectorDirection(); }
    // The shared colour dialog: made the first time it is needed (not while the window starts).
    QColorDialog* AllColor() const;
    QTabWidget* PropertyTabs() const { return Side().PropertyTabs; }

    // --- adjustments ----------------------------------------------------------------------
    // Runs a slider dialog with the layer shown fully opaque meanwhile.
    void ShowAdjustmentDialog(QDialog* dialog);
    class TBrid* BrightnessDialog();
    class TGamma* BalanceDialog();
    void ColorizeCommand();
    void ImageSizeCommand();
    class TBrowser* EffectsBrowser();
    // The Atmosphere tab's "Apply" with the thumbnail at `position` (-1: none).
    void ApplyAtmosphere(int position);
    QComboBox* AtmosphereTarget() const { return Side().AtmosphereTarget; }
    class TRasm* ImageSizeDialog();

    // --- masks and decorations --------------------------------------------------------------
    void ShowMasks();
    class TMaski* MasksDialog();
    // The decoration dialogs are made together, the first time one of them is wanted.
    void MakeDecorationDialogs();
    bool DecorationDialogsMade() const { return m_frama != nullptr; }
    class TFrama* FramesDialog() { MakeDecorationDialogs(); return m_frama; }
    class TNadSha* ShadowDialog() { MakeDecorationDialogs(); return m_nadSha; }
    class TSVCH* HaloDialog() { MakeDecorationDialogs(); return m_svch; }
    class TSbor* BordersDialog() { MakeDecorationDialogs(); return m_sbor; }
    class TEButos* ButtonDialog() { MakeDecorationDialogs(); return m_eButos; }
    class TPovor* RotateDialog() { MakeDecorationDialogs(); return m_povor; }
    class TProGeomo* PerspectiveDialog() { MakeDecorationDialogs(); return m_proGeomo; }
    class TCropLa* CropDialog() { MakeDecorationDialogs(); return m_cropLa; }
    class TAddSome* AutoCollageDialog() const { return m_addSome; }
    class TColw* TemplatesWizard() const { return m_colw; }

    // --- layers, clipboard, printing --------------------------------------------------
    void AddNewPhoto();
    void CopyCommand();
    void CutCommand();
    void PasteCommand();
    void PasteAsNewCommand();
    void FlattenCommand();
    void PrintCommand();
    void PrintSetupCommand();
    QFileDialog* PictureDialog();
    QPrinter* Printer();
    class TPrintPreview* PrintPreview();
    // Whether the clipboard holds a picture.
    static bool ClipboardHasBitmap();

    // IDocumentObserver
    void SelectionChanged() override;
    void DocumentChanged() override;
    void CanvasSizeChanged() override;
    void LayerListChanged() override;
    void RepaintNeeded() override;

signals:
    // The deferred gallery loading has finished.
    void GalleriesLoaded();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // A dialog made the first time it is wanted: `slot` is filled with a new T(args...) once.
    template <typename T, typename... Args>
    static T* MadeOnFirstUse(T*& slot, Args&&... args)
    {
        if (!slot)
            slot = new T(std::forward<Args>(args)...);
        return slot;
    }

    // Declares a menu, pop-up or toolbar entry under `path` and connects it to its command.
    QAction* Command(QMenu* menu, const QString& path, const QString& text, const QKeySequence& key,
                     std::function<void()> run);
    // The same for a command on the document: it runs through LayerCommand.
    QAction* DocumentCommand(QMenu* menu, const QString& path, const QString& text, const QKeySequence& key,
                             std::function<void()> run);
    void BuildMenus();
    void BuildToolbar();
    void BuildSidePanel();
    // The hidden sections, made on the first call.
    TSideSections& Side() const;
    void BuildSideSections();
    // The side sections' commands: "Halo Effect", the Perspective tab's "Apply effect", the crop
    // rectangle fitted to the chosen proportions, and the Crop Layer section's OK (cut) and Cancel.
    void HaloCommand();
    void ApplyPerspectivePreset(bool roundCorners);
    void FitCropRectangle();
    void FinishCanvasCut(bool cut);
    void BuildStatusBar();
    void ReadSettings();
    void WriteSettings();
    void ApplyRecentToMenu();
    void ShowScale();
    void UpdateStatusSize();
    // Sets the text of an action with the menu showing every one of its shortcuts.
    static void ShowEveryShortcut(QAction* a, const QString& text);
    void SetEnabled(QAction* a, bool on);
    void StartGalleryLoading();
    // Runs a command on the document, refreshes menus and view afterwards.
    void LayerCommand(const std::function<void()>& command);
    // The selected layer's id while it is live, and a word in the status bar when `done` ran
    // and left it a picture only (a command with no step form).
    void NoteIfBaked(uint64_t liveLayerId);
    uint64_t LiveSelectedLayerId() const;
    QPointF ViewCentre() const;
    void UpdateRecentLinks();
    bool WriteAs(const std::string& target, int filterIndex);
    // Asks the type's questions and writes the document to `target`; the document keeps its name.
    bool WriteFile(const std::string& target, TSaveAsType type);
    void FitIfLarger();
    void OpenUrlSetting(const char* key, const char* fallback);

    TDocument m_doc;
    std::string m_fileName;
    QFileDialog* m_exportDialog = nullptr;
    TPreferences* m_preferences = nullptr;
    QTimer m_layersTimer; // the Layers panel is rebuilt once per burst of changes
    QString m_lastExportFolder;
    // "Save" is offered for m_fileName: set by its extension on opening, and after any write
    // (a name without a writer then runs "Save As...").
    bool m_saveOffered = false;
    QFileDialog* m_openDialog = nullptr;
    QFileDialog* m_saveDialog = nullptr;
    QStringList m_saveFilters;
    int m_saveFilterIndex = 1;
    TCompress* m_compress = nullptr;
    TGifType* m_gifType = nullptr;
    TFull* m_full = nullptr;
    QFileDialog* m_pictureDialog = nullptr;
    class TTemplates* m_templates = nullptr;
    class TMaski* m_maski = nullptr;
    class TFrama* m_frama = nullptr;
    class TNadSha* m_nadSha = nullptr;
    class TSVCH* m_svch = nullptr;
    class TSbor* m_sbor = nullptr;
    class TEButos* m_eButos = nullptr;
    class TPovor* m_povor = nullptr;
    class TProGeomo* m_proGeomo = nullptr;
    class TCropLa* m_cropLa = nullptr;
    // The caption editor, made at its first use and kept, so that its settings persist.
    class TTexter* m_texter = nullptr;
    void AddCaption();
    // The caption editor, made at its first use.
    class TTexter* Texter();
public:
    // A double click on a layer, on the canvas or in the Layers panel: a live caption opens in
    // the caption editor with its text and settings; any other layer has no double-click action.
    void LayerDoubleClicked(TPositionedLayer* layer);
private:
    // "Make Auto Collage": the dialog is made at its first use and kept with its photos and settings.
    class TAddSome* m_addSome = nullptr;
    void MakeAutoCollage();
    // "Create Collage Using Templates": the wizard, made at its first use and kept with its choices.
    class TColw* m_colw = nullptr;
    void CollageTemplates();
    // The title: the document's name with the modified mark, then the application's name.
    void UpdateTitle();
    QElapsedTimer m_lastActivity; // since the last command (menus are brought up to date after each)
    // A new project on screen: its panels, "New project" in the status bar, fitted to the window.
    void ShowNewProject();
    // A file dialog of this window: the desktop's own where there is a desktop, first opened in
    // the pictures folder.
    QFileDialog* NewFileDialog(const QString& title, QFileDialog::FileMode mode, const QStringList& filters);
    // Pictures added as layers from (cx, cy) on, each 30 units right and down of the one before.
    void AddPhotoFiles(const QStringList& paths, double cx, double cy);
    // Several photos at once: laid in a grid over the visible canvas; false when too little of
    // the canvas shows for one.
    bool AddPhotosInGrid(const QStringList& paths);
    // Files dropped from a file manager: a project opens, pictures are added at the drop point.
    void DropFiles(const QStringList& paths, QPointF canvasPoint);
    // The decoration commands of the menus: each shows its dialog, placed as it is placed.
    void PictureFrameCommand();
    void ShadowCommand();
    void BordersCommand();
    void FreeRotateCommand();
    void CropLayerCommand();
    void PerspectiveCommand();
    void ButtonEffectCommand();
    void CutCanvasCommand();
    void EffectsBrowserCommand();
    // A dialog beside the side panel, or over the window's centre.
    void PlaceBesidePanel(QDialog* dialog);
    void PlaceCentred(QDialog* dialog);
    // Shows a decoration dialog modally (placed by the caller) and refreshes the window after.
    void ShowDecoration(QDialog* dialog);
public:
    // The layer pop-up's "Remove Step": takes a live photo's step `index` off, one undo step.
    void RemoveStepCommand(int index);
    QMenu* RemoveStepMenu() const { return m_removeStepMenu; }
    // "Change Step": the step's dialog with its settings, on the photo as it was before the step;
    // OK puts the changed step in its place (the later steps follow again), one undo step.
    void ChangeStepCommand(int index);
    QMenu* ChangeStepMenu() const { return m_changeStepMenu; }
    // Fills "Remove Step" with the selected live photo's steps (hidden without any).
    void FillRemoveStepMenu();
private:
    QMenu* m_removeStepMenu = nullptr;
    QMenu* m_changeStepMenu = nullptr;
    class TBrid* m_brid = nullptr;
    class TGamma* m_gamma = nullptr;
    class TRasm* m_rasm = nullptr;
    class TBrowser* m_browser = nullptr;
    mutable QColorDialog* m_allColor = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    class TPrintPreview* m_printPreview = nullptr;
    TImgView32* m_view = nullptr;
    QWidget* m_sidePanel = nullptr;
    QVBoxLayout* m_sideLayout = nullptr;
    std::unique_ptr<TSideSections> m_side;
    // "Crop manually" for the templates: the crop dialog, made when first asked to crop.
    struct TLockedCropOnDemand : ILockedCrop {
        explicit TLockedCropOnDemand(TMainForm* f) : form(f) {}
        TMainForm* form;
        void CropLocked(TDocument& doc, double ratio) override;
    } m_lockedCrop{this};
    // The window's place as read (or designed) and as fitted to the screen at start.
    TPdfOptions* m_pdfOptions = nullptr;
    QFileDialog* m_pdfDialog = nullptr;
    QRect m_wantedPlace, m_fittedPlace;
    bool m_panelLeft = false;
    TCollapsiblePanel* m_start = nullptr;
    bool m_canvasFollowsInterpolate = false;
    QLabel* m_labs[4] = {};
    QLabel* m_status[2] = {};
    QMenu* m_recentMenu = nullptr;
    QMenu* m_layerPopup = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_exportMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_imageMenu = nullptr;
    QMenu* m_processMenu = nullptr;
    QMenu* m_selectionMenu = nullptr;
    QMap<QString, QAction*> m_actions;
    QList<QAction*> m_selectionEntries; // "Bring To Front" ... "Crop Layer" of the Selection menu
    QList<QAction*> m_popupEntries;     // the first 14 entries of the layer pop-up
    TRecentList m_recent;
    TViewBackground m_viewBg;
    TFormPlacement m_placement;
    TAboutTSA* m_about = nullptr;
    std::unique_ptr<TThumbnailLoader> m_galleryLoader;
    QTimer m_startTimer;
    bool m_shown = false;
};

} // namespace tessaria
