/*
 * Builds the main window around one document and keeps its menus, toolbar, side panel and status
 * bar in step with it. Menu entries are registered under path strings such as "File/Save", which
 * the toolbar, the links and UpdateMenus use to find them. The form is also the document's
 * observer: its callbacks refresh the menus, repaint the view and start a timer that renews the
 * layer list. Most side panel sections are built at the first call of Side(), so code that runs
 * early tests m_side first. Settings are read in the constructor and written when the window
 * closes.
 */
#include "shell/TMainForm.h"

#include "backgrounds/Backgrounds.h"
#include "codecs/Picture.h"
#include "codecs/ThumbnailLoader.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "decorations/Masks.h"
#include "decorations/TCropSection.h"
#include "decorations/TPerspectiveTab.h"
#include "document/Interaction.h"
#include "document/TLayerProperties.h"
#include "document/TLayersPanel.h"
#include "document/Zoom.h"
#include "edit/LayerCommands.h"
#include "effects/AdjustmentDialogs.h"
#include "effects/Adjustments.h"
#include "effects/TAtmosphereTab.h"
#include "files/DocumentFiles.h"
#include "files/NameFilters.h"
#include "history/History.h"
#include "history/Steps.h"
#include "history/TPreferences.h"
#include "recipes/Recipe.h"
#include "shell/TAboutTSA.h"
#include "shell/ToolbarIcons.h"
#include "view/QtBitmap.h"
#include "view/TImgView32.h"
#include "widgets/AppFolder.h"
#include "widgets/LongWork.h"
#include "widgets/Messages.h"
#include "widgets/ScreenFit.h"
#include "widgets/TCollapsiblePanel.h"
#include "widgets/TextFit.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QCloseEvent>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <cstring>

namespace tessaria {

namespace {

// The client size used by ReadSettings when no usable window place was saved. The heights of the
// bars are added to it there.
constexpr int kDesignedClientWidth = 895;
constexpr int kDesignedClientHeight = 627;
const char* const kStatusHint = "Please use mouse wheel in order to scale image";

// A file that cannot be read gives the same empty text as an empty file, so a first start without
// settings files needs no case of its own.
std::string ReadTextFile(const std::string& path)
{
    try {
        const auto bytes = ReadWholeFile(path, kMaxListFileBytes); // a settings file is a few lines
        return std::string(bytes.begin(), bytes.end());
    } catch (const Error&) {
        return {};
    }
}

// Settings files are written only when what they hold changes (they are saved at every exit).
void WriteTextFile(const std::string& path, const std::string& text)
{
    WriteFileIfChanged(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A start-panel link: underlined blue text with a hand cursor that reports clicks.
class TLinkLabel : public QLabel {
public:
    TLinkLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
        SetActive(true);
    }
    // Cursor, colour and underline change together with m_active, which mousePressEvent tests. An
    // inactive link therefore looks like plain grey text and ignores clicks.
    void SetActive(bool active)
    {
        m_active = active;
        setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Palette and font rather than a style sheet: style sheets make every widget they touch
        // slower to build and paint.
        QPalette p = palette();
        p.setColor(QPalette::WindowText, active ? QColor(0x06, 0x45, 0xad) : QColor(0x80, 0x80, 0x80));
        setPalette(p);
        QFont f = font();
        f.setUnderline(active);
        setFont(f);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // An empty std::function would throw when called, so both the state and the function are
        // tested.
        if (m_active && m_onClick)
            m_onClick();
        QLabel::mousePressEvent(e);
    }

private:
    std::function<void()> m_onClick;
    bool m_active = true;
};

// Bold and 15 % larger than the label's own font, so a 10 point desktop font gives an 11.5 point
// heading.
QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    l->setFont(f);
    return l;
}

} // namespace

// The order of the steps counts. The toolbar looks up menu actions, so the menus come first; the
// Delete action is added to m_view, so the view comes before the menus. ReadSettings ticks a menu
// entry, colours the view and fills the recent links, so it needs all of these to exist.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    // 1. Title.
    QApplication::setApplicationName(QStringLiteral("Tessaria"));
    setWindowTitle(QStringLiteral("Tessaria"));
    TScreenFit::Install(); // every window and dialog fits its screen as it is shown
    setAcceptDrops(true);
    // Picture memory kept for reuse goes back to the system after a minute without commands,
    // and when no document is open.
    m_lastActivity.start();
    auto* idle = new QTimer(this);
    idle->setInterval(15000);
    connect(idle, &QTimer::timeout, this, [this] {
        // UpdateMenus restarts m_lastActivity, so ordinary use keeps pushing this back. With a
        // check every 15 seconds, the memory is released between 60 and 75 seconds after the last
        // restart, or at the next check when no document is open.
        if (!m_doc.HasDocument() || m_lastActivity.elapsed() >= 60000) {
            if (CachedPixelBytes() > 0)
                ReleaseCachedPixels();
            ForgetDecodedSources(); // the last live photo's picture, kept for its next change
        }
    });
    idle->start();

    UseEditingBlocks(); // projects keep their live layers' recipes
    m_doc.SetObserver(this);
    m_view = new TImgView32(m_doc, this);
    m_view->setObjectName(QStringLiteral("ImgView"));

    BuildMenus();
    // The file dialogs themselves are made on first use. WebP and AVIF come after the first six types.
    m_saveFilters = QtNameFilters(kSaveFilter) << QStringLiteral("WebP Image (*.webp)") << QStringLiteral("AVIF Image (*.avif)");
    BuildToolbar();
    BuildSidePanel();
    BuildStatusBar();
    // The Layers section is brought up to date once per burst of changes.
    m_layersTimer.setSingleShot(true);
    // A zero interval fires when control is back in the event loop. Starting a running timer only
    // restarts it, so ten changes made by one command lead to one refresh of the list.
    m_layersTimer.setInterval(0);
    connect(&m_layersTimer, &QTimer::timeout, this, [this] {
        if (!m_side && !m_doc.HasDocument())
            return; // not made yet, and nothing to show
        Side().Layers->setVisible(m_doc.HasDocument());
        Side().LayersList->Refresh();
    });

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_view, 1);
    row->addWidget(m_sidePanel);
    setCentralWidget(central);

    // 2-3. View background and window placement; 6. the recent list.
    ReadSettings();
    // ReadSettings has just set m_panelLeft from the saved record, so the panel can change sides
    // only now. Index 0 puts it before the view.
    if (m_panelLeft) {
        row->removeWidget(m_sidePanel);
        row->insertWidget(0, m_sidePanel);
    }
    // 4. The undo and redo snapshots start empty; the history keeps as many steps as chosen.
    ClearHistory(m_doc);
    {
        const QSettings settings(QString::fromStdString(SettingsFolder() + "Tessaria.ini"), QSettings::IniFormat);
        THistorySettings h;
        h.Steps = settings.value("History/Steps", 1).toInt();
        // The setting is in megabytes and the budget in bytes; shifting by 20 multiplies by
        // 1,048,576. Values under 64 are raised to 64, which also catches zero and negative
        // numbers before the cast to an unsigned type.
        h.BudgetBytes = uint64_t(std::max(64, settings.value("History/MemoryMB", 1024).toInt())) << 20;
        SetHistorySettings(m_doc, h);
    }


    connect(m_view, &TImgView32::WheelScaled, this, &TMainForm::ShowScale);
    // A press on the empty canvas clears the selection first, so a tool rectangle that was
    // selected no longer is, and the test further down deletes it. A press on a layer returns
    // early while nothing or a tool rectangle is selected, which leaves that rectangle alone.
    connect(m_view, &TImgView32::MouseDown, this, [this](QMouseEvent*, TPositionedLayer* layer) {
        TPositionedLayer* sel = m_doc.SelectedLayer();
        if (!layer)
            m_doc.SelectLayer(nullptr);
        else if (!sel || IsToolRectangle(sel))
            return;
        // Pressing another layer, or the empty canvas, discards a pending selection or cut rectangle.
        if (TPositionedLayer* rect = m_doc.FirstToolRectangle(); rect && rect != m_doc.SelectedLayer())
            m_doc.DeleteLayer(rect);
        UpdateMenus();
    });
    // Gathers what SelectionFrameResizing needs to know about the drag: the handle, the keys and
    // the side panel's choices. The rectangle comes by reference, and the crop size in the status
    // bar is taken from it after that call.
    connect(m_view, &TImgView32::FrameDragged, this,
            [this](TFloatRect oldLocation, TFloatRect& r, int handle, Qt::KeyboardModifiers mods) {
                TResizeContext c;
                c.Handle = handle;
                c.Ctrl = mods & Qt::ControlModifier;
                c.AnyDown = true; // a drag always has its mouse button down
                // The proportions to keep are those of the bitmap itself, not of the frame, so a
                // layer that was stretched earlier is measured against its real picture.
                if (auto* l = AsBitmapLayer(m_doc.SelectedLayer()); l && Side().KeepProportions->isChecked()) {
                    c.KeepProportions = true;
                    c.BitmapWidth = l->Bitmap.Width();
                    c.BitmapHeight = l->Bitmap.Height();
                }
                c.CropPanel = Side().Crop->isVisible();
                // The ratio is read only while the crop section is visible, since its boxes have
                // no meaning for other layers.
                if (c.CropPanel)
                    c.Ratio = CropRatio(Side().CropProportions->currentIndex(), Side().CropPortrait->isChecked());
                if (SelectionFrameResizing(oldLocation, r, c))
                    m_doc.ChangeMark = kChangeMarkChanged;
                if (c.CropPanel)
                    m_status[1]->setText(QString::fromStdString(CropSizeText(r)));
            });
    connect(m_view, &TImgView32::DeletePressed, this, [this] {
        if (m_doc.SelectedLayer())
            LayerCommand([this] { DeleteSelectedLayer(m_doc); });
    });
    connect(m_view, &TImgView32::LayerDoubleClicked, this, &TMainForm::LayerDoubleClicked);
    // The entries are brought up to date before the pop-up opens, so it shows the state of the
    // layer that is selected now. Without a selected layer no pop-up appears.
    connect(m_view, &TImgView32::ContextRequested, this, [this](QPoint global) {
        if (m_doc.SelectedLayer()) {
            UpdateMenus();
            m_layerPopup->popup(global);
        }
    });

    // showEvent starts this timer at the first show. The short delay lets the window come up
    // before the gallery folders are read.
    m_startTimer.setSingleShot(true);
    m_startTimer.setInterval(100);
    connect(&m_startTimer, &QTimer::timeout, this, &TMainForm::StartGalleryLoading);

    UpdateMenus();
    UpdateStatusSize();
}

// The observer is removed first. Otherwise clearing the selection could call back into a form that
// is already being destroyed.
TMainForm::~TMainForm()
{
    m_doc.SetObserver(nullptr);
    m_doc.SelectLayer(nullptr);
}

// Commands report failure by throwing, and this is where the exception ends, as a message box. It
// must not leave a slot, because Qt does not support exceptions passing through its event loop.
// Code placed after a RunCommand call therefore runs whether or not the command succeeded.
void TMainForm::RunCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const Error& e) {
        ShowError(this, e);
    } catch (const std::exception& e) {
        ShowError(this, e);
    }
}

// Runs the work with a progress display under the given label. After a failure the status text
// goes back to "Ready" and the exception is thrown on, so that an enclosing RunCommand can show
// it.
void TMainForm::RunBusy(const QString& label, const std::function<void()>& work)
{
    m_status[0]->setText(label);
    try {
        RunWithProgress(this, label, work);
    } catch (...) {
        m_status[0]->setText(QStringLiteral("Ready"));
        throw;
    }
}

// An unknown path gives null. SetEnabled accepts that, but many callers use the result directly,
// so a path must be spelled exactly as it was registered.
QAction* TMainForm::Action(const QString& path) const { return m_actions.value(path, nullptr); }

QListWidget* TMainForm::Gallery(const QString& folder) const { return Side().Galleries.value(folder, nullptr); }

// Creates an action and registers it under its path, which is the key for Action(). Registering
// the same path again would replace the earlier entry. The menu may be null, as it is for toolbar
// buttons, which are placed by the toolbar instead.
QAction* TMainForm::Command(QMenu* menu, const QString& path, const QString& text, const QKeySequence& key,
                            std::function<void()> run)
{
    auto* a = new QAction(text, this);
    if (!key.isEmpty())
        a->setShortcut(key);
    if (menu)
        menu->addAction(a);
    m_actions.insert(path, a);
    connect(a, &QAction::triggered, this, std::move(run));
    return a;
}

// Registers like Command, but each trigger goes through LayerCommand. The function is moved into
// the lambda, so it lives as long as the connection does.
QAction* TMainForm::DocumentCommand(QMenu* menu, const QString& path, const QString& text, const QKeySequence& key,
                                    std::function<void()> run)
{
    return Command(menu, path, text, key, [this, run = std::move(run)] { LayerCommand(run); });
}

// With Ctrl+Y and Ctrl+Shift+Z set, "Redo" becomes "Redo", a tab and both keys separated by a
// comma. With one shortcut the plain text is enough, as Qt adds the key itself. Call it after
// setShortcuts, and again whenever the text changes, since setText drops the list of keys.
void TMainForm::ShowEveryShortcut(QAction* a, const QString& text)
{
    // A menu shows an action's first shortcut only, unless its text brings its own after a tab.
    QStringList keys;
    for (const QKeySequence& k : a->shortcuts())
        keys << k.toString(QKeySequence::NativeText);
    a->setText(keys.size() > 1 ? text + QLatin1Char('\t') + keys.join(QStringLiteral(", ")) : text);
}

void TMainForm::SetEnabled(QAction* a, bool on)
{
    if (a)
        a->setEnabled(on);
}

void TMainForm::BuildMenus()
{
    QMenuBar* bar = menuBar();
    // File
    m_fileMenu = bar->addMenu(QStringLiteral("&File"));
    Command(m_fileMenu, "File/New", "New", QKeySequence(Qt::CTRL | Qt::Key_N), [this] { NewCommand(); });
    Command(m_fileMenu, "File/Open", "Open", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OpenCommand(); });
    Command(m_fileMenu, "File/Save", "Save", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveCommand(); });
    Command(m_fileMenu, "File/Save As...", "Save As...", {}, [this] { SaveAsCommand(); });
    m_fileMenu->addSeparator();
    m_recentMenu = m_fileMenu->addMenu(QStringLiteral("Recent Collages"));
    m_exportMenu = m_fileMenu->addMenu(QStringLiteral("Export Collage To"));
    // The first five picture types, then WebP and AVIF, and a PDF at the collage's physical size.
    int position = 0;
    for (const char* t : {"BMP", "JPEG", "GIF", "PNG", "TIFF", "WebP", "AVIF"}) {
        Command(m_exportMenu, QStringLiteral("File/Export Collage To/") + t, t, {}, [this, position] { ExportCommand(position); });
        ++position;
    }
    Command(m_exportMenu, "File/Export Collage To/PDF", "PDF...", {}, [this] { ExportPdfCommand(); });
    m_fileMenu->addSeparator();
    Command(m_fileMenu, "File/Print Setup", "Print Setup", {}, [this] { PrintSetupCommand(); });
    Command(m_fileMenu, "File/Print", "Print", QKeySequence(Qt::CTRL | Qt::Key_P), [this] { PrintCommand(); });
    m_fileMenu->addSeparator();
    Command(m_fileMenu, "File/Create Collage Using Templates", "Create Collage Using Templates", {},
            [this] { CollageTemplates(); });
    m_fileMenu->addSeparator();
    // The recent list is written before close(), so it is kept even when the user then cancels at
    // the question about saving. closeEvent writes it again with the other settings.
    QAction* exit = Command(m_fileMenu, "File/Exit", "Exit", QKeySequence(Qt::Key_F10), [this] {
        RunCommand([this] {
            WriteTextFile(SettingsFolder() + "Dirs.lst", JoinLinesCrLf(m_recent.Entries()));
            close();
        });
    });
    exit->setShortcuts({QKeySequence(Qt::Key_F10), QKeySequence(Qt::CTRL | Qt::Key_Q)});
    ShowEveryShortcut(exit, QStringLiteral("Exit"));

    // Edit
    m_editMenu = bar->addMenu(QStringLiteral("&Edit"));
    // Undo and Redo go through RunCommand directly and not through LayerCommand. The menus are
    // updated afterwards even when the step failed, because RunCommand has dealt with the
    // exception by then.
    Command(m_editMenu, "Edit/Undo", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] {
        RunCommand([this] { PerformUndo(m_doc); });
        UpdateMenus();
    });
    QAction* redo = Command(m_editMenu, "Edit/Redo", "Redo", QKeySequence(Qt::CTRL | Qt::Key_Y), [this] {
        RunCommand([this] { PerformRedo(m_doc); });
        UpdateMenus();
    });
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    ShowEveryShortcut(redo, QStringLiteral("Redo"));
    m_editMenu->addSeparator();
    Command(m_editMenu, "Edit/Cut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { CutCommand(); });
    Command(m_editMenu, "Edit/Copy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopyCommand(); });
    Command(m_editMenu, "Edit/Paste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { PasteCommand(); });
    Command(m_editMenu, "Edit/Paste As New", "Paste As New", {}, [this] { PasteAsNewCommand(); });
    m_editMenu->addSeparator();
    DocumentCommand(m_editMenu, "Edit/Select", "Select", {}, [this] { SelectRectangle(m_doc, ViewCentre().x(), ViewCentre().y()); });
    DocumentCommand(m_editMenu, "Edit/Select All", "Select All", {},
                    [this] { SelectAllRectangle(m_doc, ViewCentre().x(), ViewCentre().y()); });
    m_editMenu->addSeparator();
    Command(m_editMenu, "Edit/Preferences", QStringLiteral("Preferences\u2026"), {}, [this] { PreferencesCommand(); });
    // A new picture on the clipboard enables Paste.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::UpdateMenus);

    // Image
    m_imageMenu = bar->addMenu(QStringLiteral("&Image"));
    Command(m_imageMenu, "Image/Add Caption", "Add Caption", {}, [this] { AddCaption(); });
    Command(m_imageMenu, "Image/Brightness / Contrast ...", "Brightness / Contrast ...", {},
            [this] { ShowAdjustmentDialog(BrightnessDialog()); });
    Command(m_imageMenu, "Image/Color Balance", "Color Balance", {}, [this] { ShowAdjustmentDialog(BalanceDialog()); });
    Command(m_imageMenu, "Image/Make Auto Collage", "Make Auto Collage", {}, [this] { MakeAutoCollage(); });
    Command(m_imageMenu, "Image/Add New Photo", "Add New Photo", {}, [this] { AddNewPhoto(); });
    Command(m_imageMenu, "Image/Image Size", "Image Size", {}, [this] { ImageSizeCommand(); });
    Command(m_imageMenu, "Image/Cut Canvas", "Cut Canvas", {}, [this] { CutCanvasCommand(); });
    Command(m_imageMenu, "Image/Add Picture Frame", "Add Picture Frame", {}, [this] { PictureFrameCommand(); });
    Command(m_imageMenu, "Image/Button Effect", "Button Effect", {}, [this] { ButtonEffectCommand(); });
    Command(m_imageMenu, "Image/Add Borders", "Add Borders", {}, [this] { BordersCommand(); });

    // Process
    m_processMenu = bar->addMenu(QStringLiteral("&Process"));
    DocumentCommand(m_processMenu, "Process/Grayscale", "Grayscale", {}, [this] { GrayscaleCommand(m_doc); });
    DocumentCommand(m_processMenu, "Process/Invert", "Invert", {}, [this] { InvertCommand(m_doc); });
    Command(m_processMenu, "Process/Colorize", "Colorize", {}, [this] { ColorizeCommand(); });
    DocumentCommand(m_processMenu, "Process/Simple Sepia", "Simple Sepia", {}, [this] {
        SimpleSepiaCommand(m_doc);
        AllColor()->setCurrentColor(QColor(200, 191, 119)); // offered by the next "Colorize"
    });
    DocumentCommand(m_processMenu, "Process/Ancient Photo", "Ancient Photo", {}, [this] {
        AllColor()->setCurrentColor(QColor(200, 191, 119));
        AncientPhotoCommand(m_doc, AppFolder() + "Masks/M12.png");
    });
    m_processMenu->addSeparator();
    Command(m_processMenu, "Process/Perspective Correction", "Perspective Correction", {}, [this] { PerspectiveCommand(); });
    Command(m_processMenu, "Process/Effects Browser", "Effects Browser", {}, [this] { EffectsBrowserCommand(); });
    m_processMenu->addSeparator();
    Command(m_processMenu, "Process/Flatten Layers", "Flatten Layers", {}, [this] { FlattenCommand(); });

    // Selection, and the layer pop-up with its own captions and order. An entry of both runs the
    // same command; `onLayer` commands run through LayerCommand.
    m_selectionMenu = bar->addMenu(QStringLiteral("&Selection"));
    m_layerPopup = new QMenu(this);
    // Adds one command to the Selection menu and to the layer pop-up under separate paths. The
    // title of a submenu becomes part of the path, as in "Selection/Rotate/Clockwise 90" and
    // "Popup/Rotate/Clockwise 90", and UpdateMenus looks entries up by these strings. A title with
    // an ampersand would put it into the path too. Each action also joins a list that lets
    // UpdateMenus switch the whole group at once.
    auto both = [this](QMenu* selMenu, QMenu* popMenu, const QString& sel, const QString& pop, bool onLayer,
                       const std::function<void()>& run) {
        const QString selPath = "Selection/" + (selMenu == m_selectionMenu ? QString() : selMenu->title() + '/') + sel;
        const QString popPath = "Popup/" + (popMenu == m_layerPopup ? QString() : popMenu->title() + '/') + pop;
        if (onLayer) {
            m_selectionEntries << DocumentCommand(selMenu, selPath, sel, {}, run);
            m_popupEntries << DocumentCommand(popMenu, popPath, pop, {}, run);
        } else {
            m_selectionEntries << Command(selMenu, selPath, sel, {}, run);
            m_popupEntries << Command(popMenu, popPath, pop, {}, run);
        }
    };
    auto separators = [this] {
        m_selectionMenu->addSeparator();
        m_layerPopup->addSeparator();
    };
    both(m_selectionMenu, m_layerPopup, "Bring To Front", "Bring To Front", true, [this] { ReorderSelected(m_doc, 1); });
    both(m_selectionMenu, m_layerPopup, "Send To Back", "Send To Back", true, [this] { ReorderSelected(m_doc, 2); });
    separators();
    both(m_selectionMenu, m_layerPopup, "One Level Up", "One Layer Up", true, [this] { ReorderSelected(m_doc, 3); });
    both(m_selectionMenu, m_layerPopup, "One Level Down", "One Layer Down", true, [this] { ReorderSelected(m_doc, 4); });
    separators();
    QMenu* selRotate = m_selectionMenu->addMenu(QStringLiteral("Rotate"));
    QMenu* popRotate = m_layerPopup->addMenu(QStringLiteral("Rotate"));
    both(selRotate, popRotate, "Clockwise 90", "Clockwise 90", true, [this] { RotateSelectedClockwise(m_doc); });
    both(selRotate, popRotate, "Counterclockwise 90", "Counterclockwise 90", true,
         [this] { RotateSelectedCounterclockwise(m_doc); });
    both(selRotate, popRotate, "Free Rotate", "Free Rotate", false, [this] { FreeRotateCommand(); });
    // The Selection menu's Flip lists Vertical first, the pop-up's Horizontal.
    QMenu* selFlip = m_selectionMenu->addMenu(QStringLiteral("Flip"));
    QMenu* popFlip = m_layerPopup->addMenu(QStringLiteral("Flip"));
    const std::function<void()> flipVertical = [this] { FlipSelectedVertical(m_doc); };
    const std::function<void()> flipHorizontal = [this] { FlipSelectedHorizontal(m_doc); };
    m_selectionEntries << DocumentCommand(selFlip, "Selection/Flip/Vertical", "Vertical", {}, flipVertical);
    m_selectionEntries << DocumentCommand(selFlip, "Selection/Flip/Horizontal (Mirror)", "Horizontal (Mirror)", {}, flipHorizontal);
    m_popupEntries << DocumentCommand(popFlip, "Popup/Flip/Horizontal", "Horizontal", {}, flipHorizontal);
    m_popupEntries << DocumentCommand(popFlip, "Popup/Flip/Vertical", "Vertical", {}, flipVertical);
    // The submenus' own actions join the lists as well, so that "Rotate" and "Flip" are greyed
    // along with the entries inside them.
    m_selectionEntries << selRotate->menuAction() << selFlip->menuAction();
    m_popupEntries << popRotate->menuAction() << popFlip->menuAction();
    both(m_selectionMenu, m_layerPopup, "Add Borders", "Add Borders", false, [this] { BordersCommand(); });
    both(m_selectionMenu, m_layerPopup, "Add Mask", "Add Mask", false, [this] { ShowMasks(); });
    both(m_selectionMenu, m_layerPopup, "Remove Mask", "Remove Mask", true, [this] { RemoveMask(m_doc); });
    separators();
    both(m_selectionMenu, m_layerPopup, "Add Shadow", "Add Shadow", false, [this] { ShadowCommand(); });
    both(m_selectionMenu, m_layerPopup, "Crop Layer", "Crop Layer", false, [this] { CropLayerCommand(); });
    // Duplicate and Delete are registered without both(), so they stay out of the two entry lists.
    // UpdateMenus enables them by a state of their own, and only the Selection menu's pair carries
    // shortcuts.
    const auto duplicate = [this] { DuplicateSelected(m_doc, ViewCentre().x(), ViewCentre().y()); };
    const auto remove = [this] { DeleteSelectedLayer(m_doc); };
    DocumentCommand(m_selectionMenu, "Selection/Duplicate", "Duplicate", QKeySequence(Qt::CTRL | Qt::Key_D), duplicate);
    QAction* del = DocumentCommand(m_selectionMenu, "Selection/Delete Layer", "Delete Layer", QKeySequence(Qt::Key_Delete), remove);
    // The Delete key belongs to the canvas view; text boxes keep theirs.
    del->setShortcutContext(Qt::WidgetShortcut);
    // A widget shortcut works only for a widget that holds the action and has the focus, so the
    // view has to be given the action in addition to the menu.
    m_view->addAction(del);
    DocumentCommand(m_layerPopup, "Popup/Duplicate", "Duplicate", {}, duplicate);
    DocumentCommand(m_layerPopup, "Popup/Delete Layer", "Delete Layer", {}, remove);
    // A live photo's decorations, each of which can be taken off again.
    m_layerPopup->addSeparator();
    m_changeStepMenu = m_layerPopup->addMenu(QStringLiteral("Change Step"));
    // Both step menus start hidden. FillRemoveStepMenu runs each time the pop-up is about to open,
    // when the layer it is for has been chosen.
    m_changeStepMenu->menuAction()->setVisible(false);
    m_removeStepMenu = m_layerPopup->addMenu(QStringLiteral("Remove Step"));
    m_removeStepMenu->menuAction()->setVisible(false);
    connect(m_layerPopup, &QMenu::aboutToShow, this, &TMainForm::FillRemoveStepMenu);

    // View
    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    // The usual desktop keys beside the program's own: Ctrl+1 actual size, Ctrl+0 fit, Ctrl++ and
    // Ctrl+- one wheel step in and out (window-wide, and shown in the menu).
    QAction* actual = Command(view, "View/Actual Size", "Actual Size", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { ActualSize(); });
    QAction* fit = Command(view, "View/Fit To Window", "Fit To Window", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { FitToWindow(); });
    actual->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_1)});
    fit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F), QKeySequence(Qt::CTRL | Qt::Key_0)});
    ShowEveryShortcut(actual, QStringLiteral("Actual Size"));
    ShowEveryShortcut(fit, QStringLiteral("Fit To Window"));
    for (const bool in : {true, false}) {
        QAction* zoom = Command(view, in ? "View/Zoom In" : "View/Zoom Out", in ? "Zoom In" : "Zoom Out", {}, [this, in] { ZoomStep(in); });
        // Ctrl+= is accepted as well because on many keyboards the plus sign shares that key, and
        // Ctrl++ would otherwise need Shift.
        zoom->setShortcuts(in ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}
                              : QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Minus)});
        addAction(zoom);
    }
    Command(view, "View/Full Screen Preview", "Full Screen Preview", {}, [this] { FullScreenPreview(); });
    QMenu* bg = view->addMenu(QStringLiteral("Background"));
    Command(bg, "View/Background/Select Color", "Select Color", {}, [this] {
        const QColor c = QColorDialog::getColor(QColor(128, 128, 128), this, QStringLiteral("Select Color"));
        // The dialog returns an invalid colour when it is cancelled, and the background then stays
        // as it was.
        if (c.isValid())
            SelectBackgroundColor(c);
    });
    QAction* chess = Command(bg, "View/Background/Chess", "Chess", {}, [this] { ToggleChess(); });
    chess->setCheckable(true);
    chess->setChecked(true);

    // Help
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    Command(help, "Help/Help", "Help", QKeySequence(Qt::Key_F1), [this] { ShowHelp(); });
    Command(help, "Help/Tessaria On The Web", "Tessaria On The Web", {},
            [this] { OpenUrlSetting("Links/Web", "https://tessaria.example.org/"); });
    Command(help, "Help/Collage Samples", "Collage Samples", {},
            [this] { OpenUrlSetting("Links/Samples", "https://tessaria.example.org/samples/"); });
    Command(help, "Help/Technical Support", "Technical Support", {},
            [this] { OpenUrlSetting("Links/Support", "support@tessaria.example.org"); });
    help->addSeparator();
    Command(help, "Help/About", "About", {}, [this] {
        if (!m_about) // made when first asked for, not while the window starts
            m_about = new TAboutTSA(QSettings(QString::fromStdString(SettingsFolder() + "Tessaria.ini"), QSettings::IniFormat)
                                        .value("Links/Support", "support@tessaria.example.org")
                                        .toString(),
                                    this);
        m_about->exec();
    });

    // The state is computed afresh as a menu opens, so the entries are right even if something
    // changed without notifying the form.
    for (QMenu* m : {m_fileMenu, m_editMenu, m_imageMenu, m_processMenu, m_selectionMenu})
        connect(m, &QMenu::aboutToShow, this, &TMainForm::UpdateMenus);
    connect(m_recentMenu, &QMenu::aboutToShow, this, &TMainForm::ApplyRecentToMenu);
}

// Every button gets an action of its own, which triggers the menu action it mirrors. BuildMenus
// must have run, because the target is looked up here, once. The two actions have separate enabled
// states, which is why UpdateMenus sets both "File/Save" and "Toolbar/Save".
void TMainForm::BuildToolbar()
{
    QToolBar* tb = addToolBar(QStringLiteral("Toolbar"));
    tb->setObjectName(QStringLiteral("ToolBar"));
    tb->setMovable(false);
    tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // 48-pixel icons; on a screen less than 600 pixels high (a laptop at 200 %) 32, so that the
    // toolbar leaves the canvas its room.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The height is in device-independent pixels: a screen 1080 pixels high at 200 % has 540 or
    // fewer and gets the small icons.
    const bool small = screen && screen->availableGeometry().height() < 600;
    const int icon = small ? 32 : 48, least = small ? 52 : 68, narrowest = small ? 64 : 77;
    tb->setIconSize(QSize(icon, icon));
    auto button = [&](const QString& text, const QString& mirrors) {
        // The button runs the menu command it mirrors.
        QAction* target = Action(mirrors);
        // Spaces around a caption only widen the button's text. They are trimmed for the path and
        // for the icon's name, so the padded "Templates" is found as "Toolbar/Templates".
        QAction* a = Command(nullptr, "Toolbar/" + text.trimmed(), text, {}, [target] { target->trigger(); });
        a->setIcon(ToolbarIcon(text.trimmed()));
        tb->addAction(a);
        // 77 x 68, or wider and taller when the desktop's font would cut the text short: the icon,
        // the whole line of text (descenders included) and the style's margins.
        if (auto* w = qobject_cast<QToolButton*>(tb->widgetForAction(a))) {
            const QFontMetrics fm = w->fontMetrics();
            // With 48-pixel icons and a font 17 pixels high, the last term is 48 + 17 + 12 = 77,
            // which wins over the usual 68 unless the size hint is larger still.
            const int height = std::max({least, w->sizeHint().height(), icon + fm.height() + 12});
            w->setFixedSize(std::max({narrowest, w->sizeHint().width(), fm.horizontalAdvance(text.trimmed()) + 12}), height);
        }
        return a;
    };
    button("Blank", "File/New");
    button("    Templates   ", "File/Create Collage Using Templates")
        ->setToolTip(QStringLiteral("Создание коллажа за 5 минут"));
    button("Open", "File/Open");
    button("Save", "File/Save");
    button("Print", "File/Print");
    tb->addSeparator();
    button("Copy", "Edit/Copy");
    button("Paste", "Edit/Paste");
    tb->addSeparator();
    button("Preview", "View/Full Screen Preview");
    button("Help", "Help/Help");
}

namespace {
// Tabs with little room around their text, so the five Collage Properties tabs fit the panel.
class TCompactTabStyle : public QProxyStyle {
public:
    // setStyle on a widget does not take ownership, so the style is made a child of the tab bar
    // and is deleted with it.
    explicit TCompactTabStyle(QObject* owner) : QProxyStyle(ApplicationBaseStyle()) { setParent(owner); }

private:
    // A fresh copy of the style the application draws with. A desktop theme may wrap its style
    // in a proxy of its own (qt6ct does), which cannot be made again by name and which, left to
    // QProxyStyle's default, paints the labels in another font than it sizes the tabs for: the
    // style it wraps is copied instead.
    static QStyle* ApplicationBaseStyle()
    {
        // QProxyStyle owns the style it is given and would delete it, so the application's own
        // object must not be passed on. A new one is created by name instead. A null result, for a
        // name the factory does not know, makes QProxyStyle fall back to its default.
        const QStyle* app = QApplication::style();
        if (const auto* proxy = qobject_cast<const QProxyStyle*>(app); proxy && proxy->baseStyle())
            app = proxy->baseStyle();
        return app ? QStyleFactory::create(app->name()) : nullptr;
    }

public:
    // Only the horizontal and vertical space around tab labels differ; other measures come from
    // the style underneath.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return 4;
        if (metric == PM_TabBarTabVSpace)
            return 6;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The side panel's scroller: its sections always take the visible width (less the scroll bar
// when it shows), so they scroll up and down only.
class TSidePanelScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class goes first, because it lays out the viewport whose width is read next.
        QScrollArea::resizeEvent(event);
        if (widget())
            widget()->setFixedWidth(viewport()->width());
    }
};
} // namespace

// Builds the scroller and the start panel only. The other sections are added by BuildSideSections
// when Side() first asks for them, which keeps them out of the window's start.
void TMainForm::BuildSidePanel()
{
    // The sections scroll when the window is too short for them, never drawn over one another.
    auto* scroll = new TSidePanelScroll(this);
    scroll->setObjectName(QStringLiteral("SidePanel"));
    scroll->setFixedWidth(336);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* sections = new QWidget(scroll);
    sections->setObjectName(QStringLiteral("SidePanelSections"));
    scroll->setWidget(sections);
    m_sidePanel = scroll;
    m_sideLayout = new QVBoxLayout(sections);
    m_sideLayout->setContentsMargins(0, 0, 0, 0);
    m_sideLayout->setSpacing(1);

    // The start panel: the one section shown before a document is open.
    m_start = new TCollapsiblePanel(QStringLiteral("Start Panel"), 260, 0, m_sidePanel);
    {
        m_start->setAutoFillBackground(true);
        QPalette pal = m_start->palette();
        pal.setColor(QPalette::Window, Qt::white);
        // White whatever the desktop's theme, so its text is dark whatever the theme too.
        pal.setColor(QPalette::WindowText, Qt::black);
        pal.setColor(QPalette::Text, Qt::black);
        m_start->setPalette(pal);
        auto* body = m_start->Body();
        auto* l = m_start->BodyLayout();
        l->addWidget(Heading(QStringLiteral("Create Collage"), body));
        auto* blank = new TLinkLabel(QStringLiteral("Blank Project"), body, [this] { Action("File/New")->trigger(); });
        auto* templ = new TLinkLabel(QStringLiteral("Collage Templates"), body,
                                     [this] { Action("File/Create Collage Using Templates")->trigger(); });
        l->addWidget(blank);
        l->addWidget(templ);
        l->addSpacing(8);
        l->addWidget(Heading(QStringLiteral("Open Project"), body));
        for (int i = 0; i < 4; ++i) {
            // The text is compared when the link is clicked, not when it is made, because
            // ReadSettings fills in the names later. A link that still shows the placeholder opens
            // nothing.
            auto* lab = new TLinkLabel(QString::fromLatin1(kRecentPlaceholder), body, [this, i] {
                if (m_labs[i]->text() != QLatin1String(kRecentPlaceholder))
                    OpenRecent(i);
            });
            lab->setObjectName(QStringLiteral("Lab%1").arg(i + 1));
            // ReadSettings casts these labels back to TLinkLabel, so nothing but a TLinkLabel may
            // be stored here.
            m_labs[i] = lab;
            l->addWidget(lab);
        }
        auto* another = new TLinkLabel(QStringLiteral("Another Document"), body, [this] { Action("File/Open")->trigger(); });
        l->addWidget(another);
        l->addStretch();
    }

    m_sideLayout->addWidget(m_start);
    // The stretch stays last and takes the spare height, which keeps the sections together at the
    // top. BuildSideSections inserts its panels in front of it.
    m_sideLayout->addStretch(1);
}

// Builds the sections at the first call and returns the same ones afterwards. It is const so that
// getters such as Gallery can use it, hence the cast. Code that can run before a document is open
// should test m_side first, or it builds the whole panel just to hide it.
TSideSections& TMainForm::Side() const
{
    if (!m_side)
        const_cast<TMainForm*>(this)->BuildSideSections();
    return *m_side;
}

// m_side is set before anything is built, because code called from here, such as ShowScale at the
// end, calls Side() again. With m_side still null that would start a second build inside the
// first. The sections begin hidden; the document callbacks and SelectionChanged show them.
void TMainForm::BuildSideSections()
{
    m_side = std::make_unique<TSideSections>();
    TSideSections& s = *m_side;
    // 1. Image
    s.Image = new TCollapsiblePanel(QStringLiteral("Image"), 144, 104, m_sidePanel);
    {
        auto* body = s.Image->Body();
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Scale"), body));
        s.ScaleCombo = new QComboBox(body);
        s.ScaleCombo->setObjectName(QStringLiteral("ScaleCombo"));
        s.ScaleCombo->setEditable(true);
        s.ScaleCombo->addItems({"5%", "7%", "10%", "15%", "25%", "50%", "75%", "100%", "200%", "300%", "400%",
                                "800%", "1600%"});
        s.ScaleCombo->setMaxVisibleItems(9);
        // A scale typed by hand does not join the list of fixed choices.
        s.ScaleCombo->setInsertPolicy(QComboBox::NoInsert);
        s.ScaleCombo->setCurrentText(QStringLiteral("100%"));
        // Both signals are sent for the user's own choice or typing, not when the text is set by
        // code. ShowScale can therefore write to the box without ending up in ScaleComboChange
        // again.
        connect(s.ScaleCombo, &QComboBox::textActivated, this, &TMainForm::ScaleComboChange);
        connect(s.ScaleCombo->lineEdit(), &QLineEdit::textEdited, this, &TMainForm::ScaleComboChange);
        row->addWidget(s.ScaleCombo, 1);
        auto* fit = new QPushButton(QStringLiteral("Fit to Window"), body);
        connect(fit, &QPushButton::clicked, this, &TMainForm::FitToWindow);
        auto* actual = new QPushButton(QStringLiteral("100%"), body);
        connect(actual, &QPushButton::clicked, this, &TMainForm::ActualSize);
        row->addWidget(fit);
        row->addWidget(actual);
        s.Image->BodyLayout()->addLayout(row);
        s.ImageInterpolate = new QCheckBox(QStringLiteral("Interpolate Layers"), body);
        s.ImageInterpolate->setChecked(true);
        connect(s.ImageInterpolate, &QCheckBox::clicked, this, [this](bool on) {
            // From the first click on, the canvas follows the box too.
            m_canvasFollowsInterpolate = true;
            InterpolateLayers(m_doc, on);
        });
        s.Image->BodyLayout()->addWidget(s.ImageInterpolate);
        auto* buttons = new QHBoxLayout;
        auto* add = new QPushButton(QStringLiteral("Add New Photo"), body);
        connect(add, &QPushButton::clicked, this, &TMainForm::AddNewPhoto);
        auto* autoCollage = new QPushButton(QStringLiteral("Make Auto Collage"), body);
        autoCollage->setObjectName(QStringLiteral("ImageButton Make Auto Collage"));
        connect(autoCollage, &QPushButton::clicked, this, &TMainForm::MakeAutoCollage);
        buttons->addWidget(add);
        buttons->addWidget(autoCollage);
        s.Image->BodyLayout()->addLayout(buttons);
        s.Image->setVisible(false);
    }

    // 2. Collage Properties
    s.CollageProperties = new TCollapsiblePanel(QStringLiteral("Collage Properties"), 299, 299, m_sidePanel);
    {
        s.PropertyTabs = new QTabWidget(s.CollageProperties->Body());
        // Makes an icon list and records it under its folder's name. StartGalleryLoading reads the
        // pictures from the folder of that name, so renaming one means renaming the other. The
        // list has no parent yet; the page that receives it takes it over.
        auto gallery = [&s](const QString& folder, int thumb) {
            auto* list = new QListWidget;
            list->setObjectName(folder);
            list->setViewMode(QListView::IconMode);
            list->setIconSize(QSize(thumb, thumb));
            list->setResizeMode(QListView::Adjust);
            list->setMovement(QListView::Static);
            list->setUniformItemSizes(true);
            s.Galleries.insert(folder, list);
            return list;
        };
        // Five tabs in the panel's width: compact tabs, all readable, no scrolling arrows.
        s.PropertyTabs->setUsesScrollButtons(false);
        s.PropertyTabs->tabBar()->setExpanding(false);
        s.PropertyTabs->tabBar()->setElideMode(Qt::ElideNone);
        s.PropertyTabs->tabBar()->setStyle(new TCompactTabStyle(s.PropertyTabs->tabBar()));
        // The background tabs reach the form through these functions alone. They can be called at
        // any later time, so they capture the form and not the local reference to the sections.
        TBackgroundTabsHost host;
        host.ColorDialog = [this] { return AllColor(); };
        host.Run = [this](const std::function<void()>& command) { RunCommand(command); };
        host.Refresh = [this] { UpdateMenus(); };
        host.FitToWindow = [this] { FitToWindow(); };
        // Index 1 is the second page added below, so the order of the addTab calls matters. m_side
        // is tested directly so that asking the question never builds the panel.
        host.SelectorTabShown = [this] { return m_side && m_side->PropertyTabs->currentIndex() == 1; };
        s.Backgrounds = new TBackgroundTabs(m_doc, std::move(host), this);
        s.PropertyTabs->addTab(s.Backgrounds->BuildBackgroundPage(), QStringLiteral("Background"));
        s.PropertyTabs->addTab(s.Backgrounds->BuildSelectorPage(), QStringLiteral("Selector"));
        auto* perspective = new TPerspectiveTab(gallery(QStringLiteral("Captions"), 120));
        s.PerspectiveApply = perspective->ApplyButton();
        s.PerspectiveRound = perspective->RoundCorners();
        connect(perspective, &TPerspectiveTab::ApplyRequested, this, &TMainForm::ApplyPerspectivePreset);
        s.PropertyTabs->addTab(perspective, QStringLiteral("Perspective"));
        QListWidget* prev = gallery(QStringLiteral("Prewe"), 80);
        // Replaces the square size set by gallery(). The loader uses the width alone for its
        // decoding box, so these thumbnails are decoded to fit 80 x 80 before they are shown at 80
        // x 70.
        prev->setIconSize(QSize(80, 70));
        auto* atmosphere = new TAtmosphereTab(prev);
        s.AtmosphereTarget = atmosphere->Target();
        connect(atmosphere, &TAtmosphereTab::ApplyRequested, this, &TMainForm::ApplyAtmosphere);
        connect(atmosphere, &TAtmosphereTab::UndoRequested, this, [this] { Action("Edit/Undo")->trigger(); });
        s.PropertyTabs->addTab(atmosphere, QStringLiteral("Atmosphere"));
        s.PropertyTabs->addTab(s.Backgrounds->BuildClipArtPage(gallery(QStringLiteral("Decor"), 82)), QStringLiteral("Clip Art"));
        // A little smaller than the panel's text, and smaller still when a large desktop font
        // would not leave room for all five labels.
        new TTabFitter(s.PropertyTabs, 0.88);
        s.CollageProperties->BodyLayout()->addWidget(s.PropertyTabs);
        s.CollageProperties->setVisible(false);
    }

    // 3. Layer Properties
    s.LayerProperties = new TCollapsiblePanel(QStringLiteral("Layer Properties"), 132, 132, m_sidePanel);
    {
        auto* properties = new TLayerProperties(s.LayerProperties->Body());
        s.LayerOpacity = properties->Opacity();
        s.LayerInterpolate = properties->Interpolate();
        s.KeepProportions = properties->KeepProportions();
        s.Cropped = properties->Cropped();
        connect(properties, &TLayerProperties::OpacityChanged, this, [this](int v) {
            // Opacity belongs to bitmap layers. For another kind of layer, or none, the pointer is
            // null and the change is ignored.
            if (TBitmapLayer* l = AsBitmapLayer(m_doc.SelectedLayer())) {
                l->Bitmap.MasterAlpha = static_cast<uint8_t>(v);
                m_doc.Changed();
            }
        });
        connect(properties, &TLayerProperties::InterpolateClicked, this, [this](bool on) {
            if (TBitmapLayer* l = AsBitmapLayer(m_doc.SelectedLayer())) {
                l->Bitmap.StretchFilter = on ? TStretchFilter::Linear : TStretchFilter::Nearest;
                m_doc.Changed();
            }
        });
        // The box is read when a frame is dragged, so there is nothing to recompute here; the
        // document is only marked as changed.
        connect(properties, &TLayerProperties::KeepProportionsClicked, this, [this] { m_doc.ChangeMark = kChangeMarkChanged; });
        connect(properties, &TLayerProperties::DeleteClicked, this, [this] {
            LayerCommand([this] { DeleteSelectedLayer(m_doc); });
            m_doc.ChangeMark = kChangeMarkChanged;
        });
        connect(properties, &TLayerProperties::DuplicateClicked, this,
                [this] { LayerCommand([this] { DuplicateSelected(m_doc, ViewCentre().x(), ViewCentre().y()); }); });
        connect(properties, &TLayerProperties::MaskClicked, this, &TMainForm::ShowMasks);
        connect(properties, &TLayerProperties::HaloClicked, this, &TMainForm::HaloCommand);
        s.LayerProperties->BodyLayout()->addWidget(properties);
        s.LayerProperties->setVisible(false);
    }

    // 4. Crop Layer
    s.Crop = new TCollapsiblePanel(QStringLiteral("Crop Layer"), 110, 0, m_sidePanel);
    {
        auto* crop = new TCropSection(s.Crop->Body());
        s.CropProportions = crop->Proportions();
        s.CropPortrait = crop->Portrait();
        connect(crop, &TCropSection::ProportionsChanged, this, &TMainForm::FitCropRectangle);
        connect(crop, &TCropSection::Finished, this, &TMainForm::FinishCanvasCut);
        s.Crop->BodyLayout()->addWidget(crop);
        s.Crop->setVisible(false);
    }

    // 5. Layers
    s.Layers = new TCollapsiblePanel(QStringLiteral("Layers"), 220, 220, m_sidePanel);
    {
        s.LayersList = new TLayersPanel(m_doc, s.Layers->Body());
        s.Layers->BodyLayout()->addWidget(s.LayersList, 1);
        connect(s.LayersList, &TLayersPanel::LayerDoubleClicked, this, &TMainForm::LayerDoubleClicked);
        connect(s.LayersList, &TLayersPanel::Reordered, this, [this] {
            UpdateMenus();
            m_view->viewport()->update();
        });
        s.Layers->setVisible(false);
    }


    // Image, Collage Properties, Layer Properties and Layers above the start panel, Crop Layer below.
    int at = 0;
    // The four panels take places 0 to 3 and push the start panel to 4. With `at` now 4, the crop
    // section goes to 5, just after the start panel and before the stretch.
    for (TCollapsiblePanel* p : {s.Image, s.CollageProperties, s.LayerProperties, s.Layers})
        m_sideLayout->insertWidget(at++, p);
    m_sideLayout->insertWidget(at + 1, s.Crop);
    // The panel never widens: under a large desktop font a button's text steps down to stay whole.
    for (TCollapsiblePanel* p : {s.Image, s.CollageProperties, s.LayerProperties, s.Layers, s.Crop})
        for (QPushButton* b : p->findChildren<QPushButton*>())
            new TButtonTextFitter(b);
    ShowScale();
}

// The first field holds the hint and the progress texts, the second the canvas or crop size. Fixed
// widths keep the second from moving when the first changes.
void TMainForm::BuildStatusBar()
{
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar1"));
    m_status[0] = new QLabel(QString::fromLatin1(kStatusHint), sb);
    m_status[0]->setFixedWidth(350);
    m_status[1] = new QLabel(sb);
    m_status[1]->setFixedWidth(200);
    sb->addWidget(m_status[0]);
    sb->addWidget(m_status[1]);
}

// Restores the view's background, the window's place and the recent list. Each file stands alone:
// one that is missing reads as empty, and the others still take effect.
void TMainForm::ReadSettings()
{
    const std::string folder = SettingsFolder();
    // View.atp
    m_viewBg = ParseViewAtp(ReadTextFile(folder + "View.atp"));
    Action("View/Background/Chess")->setChecked(m_viewBg.Chess);
    m_view->SetChess(m_viewBg.Chess);
    // The stored colour has red in the lowest byte, then green, then blue: 0x004080 gives red 128,
    // green 64 and blue 0. SelectBackgroundColor packs it the same way.
    const uint32_t rgb = ResolveSystemColor(m_viewBg.Color);
    m_view->SetBackgroundColor(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));

    // CForm.atp
    std::vector<uint8_t> record;
    try {
        record = ReadWholeFile(folder + "CForm.atp", 4096); // 24 bytes; anything far larger is not it
    } catch (const Error&) {
    }
    m_placement = ParseFormRecord(record);
    // A record can be valid and still hold an empty size. Its place is then not used, while the
    // window state and the panel side below still are.
    const bool usable = m_placement.Valid && m_placement.Width > 0 && m_placement.Height > 0;
    // A saved place that no longer fits the screen (another monitor, a damaged file), and the
    // designed size on a small screen, are brought onto the screen.
    // Sizes are in Qt's device-independent pixels. What the screen forced (a session at 2x
    // scaling has half the room) is remembered, so that closing without resizing writes back the
    // place asked for rather than the squeezed one.
    auto place = [this](TScreenRect r) {
        m_wantedPlace = QRect(r.Left, r.Top, r.Width, r.Height);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect avail = screen->availableGeometry();
            r = FitWindowToScreen(r, TScreenRect{avail.x(), avail.y(), avail.width(), avail.height()});
        }
        m_fittedPlace = QRect(r.Left, r.Top, r.Width, r.Height);
        move(r.Left, r.Top);
        resize(r.Width, r.Height);
    };
    if (usable && m_placement.State == TWindowState::Normal) {
        place(TScreenRect{m_placement.Left, m_placement.Top, m_placement.Width, m_placement.Height});
    } else {
        // The designed client area: the view and side panel fill what is left under the bars.
        const int w = kDesignedClientWidth;
        // The bars have not been laid out yet, so their heights come from the size hints.
        const int h = kDesignedClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height() + 68 + 8;
        const QRect avail = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                             : QRect(0, 0, w, h);
        // Centres the window: on an available area 1920 pixels wide from 0, the centre is 959, and
        // 959 - 447 puts the left edge at 512.
        place(TScreenRect{avail.center().x() - w / 2, avail.center().y() - h / 2, w, h});
    }
    // The state is set after the size, so the window has an ordinary size to return to when it
    // leaves the maximized or minimized state.
    if (m_placement.Valid && m_placement.State == TWindowState::Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (m_placement.Valid && m_placement.State == TWindowState::Minimized)
        setWindowState(windowState() | Qt::WindowMinimized);
    // Only noted here. The constructor moves the panel afterwards, once its row can be rearranged.
    // A value other than 1, or an invalid record, leaves the panel on the right.
    m_panelLeft = m_placement.Valid && m_placement.PanelSide == 1;

    // Dirs.lst
    m_recent.Load(ReadListFile(folder + "Dirs.lst"));
    const auto captions = m_recent.LinkCaptions();
    for (int i = 0; i < 4; ++i) {
        m_labs[i]->setText(QString::fromStdString(captions[static_cast<size_t>(i)]));
        // Links that still show the placeholder are greyed and stop reacting to clicks.
        static_cast<TLinkLabel*>(m_labs[i])->SetActive(m_labs[i]->text() != QLatin1String(kRecentPlaceholder));
    }
    ApplyRecentToMenu();
}

// Writes the three files that ReadSettings reads. An error leaves this method as an exception, so
// closeEvent calls it through RunCommand.
void TMainForm::WriteSettings()
{
    const std::string folder = SettingsFolder();
    WriteTextFile(folder + "Dirs.lst", JoinLinesCrLf(m_recent.Entries()));
    m_viewBg.Chess = Action("View/Background/Chess")->isChecked();
    WriteTextFile(folder + "View.atp", FormatViewAtp(m_viewBg));
    // Starts from the record that was read, so that fields not set below keep their values.
    TFormPlacement p = m_placement;
    const Qt::WindowStates s = windowState();
    p.State = s & Qt::WindowMaximized ? TWindowState::Maximized
              : s & Qt::WindowMinimized ? TWindowState::Minimized
                                        : TWindowState::Normal;
    // While the window is maximized or minimized, pos() and size() do not describe its ordinary
    // place, so normalGeometry() is asked instead.
    QRect normal = p.State == TWindowState::Normal ? QRect(pos(), size()) : normalGeometry();
    // Suppose 1200 x 900 was asked for and the screen allowed 960 x 500. Closing at 960 x 500
    // writes 1200 x 900 again, with the old corner if the window was not moved and the new corner
    // if it was. A window resized to 900 x 480 is written as that.
    if (normal.size() == m_fittedPlace.size() && m_fittedPlace != m_wantedPlace)
        // not resized since the screen squeezed it: the size asked for, and its place unless moved
        normal = QRect(normal.topLeft() == m_fittedPlace.topLeft() ? m_wantedPlace.topLeft() : normal.topLeft(),
                       m_wantedPlace.size());
    p.Left = normal.x();
    p.Top = normal.y();
    p.Width = normal.width();
    p.Height = normal.height();
    p.PanelSide = m_panelLeft ? 1 : 2;
    const auto bytes = FormatFormRecord(p);
    WriteFileIfChanged(folder + "CForm.atp", bytes);
}

// Rebuilt from the list whenever the submenu opens. The entries hold a position in the list and
// not a path, so an old menu would open the wrong file after the order had changed.
void TMainForm::ApplyRecentToMenu()
{
    m_recentMenu->clear();
    const auto& entries = m_recent.Entries();
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        QAction* a = m_recentMenu->addAction(QString::fromStdString(entries[static_cast<size_t>(i)]));
        if (i == m_recent.Current())
            a->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
        // The placeholder names no file.
        a->setEnabled(!m_recent.IsPlaceholder(i));
        connect(a, &QAction::triggered, this, [this, i] { OpenRecent(i); });
    }
}

// Writes the document's scale into the box and sets the cursor before the last character. With
// "100%" that is position 3, so further digits land in front of the percent sign. Calling this
// builds the side sections if they do not exist yet.
void TMainForm::ShowScale()
{
    const QString text = QString::fromStdString(ScaleText(m_doc.Scale()));
    Side().ScaleCombo->setCurrentText(text);
    Side().ScaleCombo->lineEdit()->setCursorPosition(static_cast<int>(text.size()) - 1);
}

void TMainForm::FitToWindow()
{
    if (!m_doc.HasDocument())
        return;
    const QSize client = m_view->ClientSize();
    // When no scale can be worked out for these sizes, the result is empty and the present scale
    // stays.
    if (auto s = FitToWindowScale(m_doc.Canvas.Width(), m_doc.Canvas.Height(), client.width(), client.height())) {
        m_doc.SetScale(*s);
        m_view->Relayout();
    }
    ShowScale();
}

void TMainForm::ZoomStep(bool in)
{
    if (!m_doc.HasDocument())
        return;
    // The second argument stands for stepping out, so the direction is inverted: zooming in passes
    // false.
    m_doc.SetScale(WheelStep(m_doc.Scale(), !in));
    m_view->Relayout();
    ShowScale();
}

void TMainForm::ActualSize()
{
    m_doc.SetScale(1);
    m_view->Relayout();
    ShowScale();
}

// Runs for each key typed in the box. A number is applied at once, so "150" sets a scale of 1.5.
// An emptied box is left alone so that a new number can be typed. Any other text is replaced by
// the present scale, as ShowScale writes it back.
void TMainForm::ScaleComboChange(const QString& text)
{
    bool empty = false;
    if (auto v = ParseScaleText(text.toStdString(), &empty)) {
        m_doc.SetScale(static_cast<float>(*v) / 100.0f);
        m_view->Relayout();
    } else if (empty) {
        return;
    }
    ShowScale();
}

// A plain colour and the chess pattern exclude each other, so choosing a colour switches the
// pattern off in the settings, the menu and the view. setChecked does not send triggered, so
// ToggleChess does not run as a result.
void TMainForm::SelectBackgroundColor(QColor c)
{
    m_viewBg.Color = uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
    m_viewBg.Chess = false;
    Action("View/Background/Chess")->setChecked(false);
    m_view->SetBackgroundColor(c);
    m_view->SetChess(false);
}

void TMainForm::ToggleChess()
{
    // The checkable action has already flipped its tick.
    const bool chess = Action("View/Background/Chess")->isChecked();
    m_viewBg.Chess = chess;
    m_view->SetChess(chess);
}

void TMainForm::OpenUrlSetting(const char* key, const char* fallback)
{
    QSettings settings(QString::fromStdString(SettingsFolder() + "Tessaria.ini"), QSettings::IniFormat);
    const QString value = settings.value(key, QString::fromLatin1(fallback)).toString();
    // A value with an at sign and no colon is taken for a mail address and gets the mailto scheme.
    // A value that already has a colon is used as it stands.
    const QUrl url = value.contains('@') && !value.contains(':') ? QUrl(QStringLiteral("mailto:") + value) : QUrl(value);
    // The value can come from the settings file, and openUrl hands whatever it gets to the program
    // registered for its scheme. Only web and mail addresses are let through; others, such as file
    // paths, end in a message.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https") &&
        url.scheme() != QLatin1String("mailto")) {
        ShowError(this, QStringLiteral("The address %1 is not a web or e-mail address.").arg(value));
        return;
    }
    QDesktopServices::openUrl(url);
}

void TMainForm::ShowHelp()
{
    const QString path = QString::fromStdString(AppFolder()) + QStringLiteral("Help/index.html");
    // Tested first so that a missing file gets its own message. The message further down is then
    // about the browser, not the file.
    if (!QFileInfo::exists(path)) {
        ShowError(this, QStringLiteral("The help file %1 is missing.").arg(path));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        QMessageBox::information(this, QStringLiteral("Tessaria"),
                                 QStringLiteral("No web browser could be started to show the user guide. You can open it "
                                                "yourself: %1").arg(QDir::toNativeSeparators(path)));
}

void TMainForm::UpdateStatusSize()
{
    m_status[1]->setText(m_doc.HasDocument()
                             ? QStringLiteral("%1x%2").arg(m_doc.Canvas.Width()).arg(m_doc.Canvas.Height())
                             : QString());
}

// The "[*]" in the title is where Qt shows its mark for unsaved changes when the window is set as
// modified. The title is set first because Qt warns when a window is marked as modified and its
// title has no such place.
void TMainForm::UpdateTitle()
{
    if (!m_doc.HasDocument()) {
        setWindowFilePath(QString());
        setWindowTitle(QStringLiteral("Tessaria"));
        setWindowModified(false);
        return;
    }
    const QString path = QString::fromStdString(m_fileName);
    setWindowFilePath(path);
    const QString name = path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path).fileName();
    setWindowTitle(name + QStringLiteral("[*] \u2014 Tessaria"));
    setWindowModified(m_doc.ChangeMark == kChangeMarkChanged);
}

// Sets the enabled state of the menu and toolbar entries from one computed TMenuStates. Commands,
// selection changes, document changes and the clipboard all lead here, so it also serves as the
// sign of activity that puts off the release of picture memory. It changes many actions but not
// the document.
void TMainForm::UpdateMenus()
{
    m_lastActivity.start();
    UpdateTitle();
    const TMenuStates m =
        ComputeMenuStates(m_doc, ClipboardHasBitmap(), m_fileName.empty() || m_saveOffered);
    const bool doc = m_doc.HasDocument();
    // File
    SetEnabled(Action("File/Save"), m.Save);
    SetEnabled(Action("Toolbar/Save"), m.Save);
    SetEnabled(Action("File/Save As..."), m.SaveAs);
    SetEnabled(Action("File/Print Setup"), true);
    m_exportMenu->menuAction()->setEnabled(doc);
    for (QAction* a : m_exportMenu->actions())
        SetEnabled(a, doc);
    SetEnabled(Action("View/Full Screen Preview"), doc);
    SetEnabled(Action("Toolbar/Preview"), doc);
    SetEnabled(Action("File/Print"), doc);
    SetEnabled(Action("Toolbar/Print"), doc);
    // Edit
    SetEnabled(Action("Edit/Undo"), m.Undo);
    SetEnabled(Action("Edit/Redo"), m.Redo);
    // With more than one step the entries name the step; with one, the plain texts.
    const QString undoName = QString::fromStdString(UndoStepName(m_doc)), redoName = QString::fromStdString(RedoStepName(m_doc));
    Action("Edit/Undo")->setText(undoName.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + undoName);
    // Redo has two shortcuts, so its new text goes through ShowEveryShortcut, which adds the list
    // of keys again. Undo has one, which Qt shows by itself.
    ShowEveryShortcut(Action("Edit/Redo"), redoName.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + redoName);
    SetEnabled(Action("Edit/Copy"), doc);
    SetEnabled(Action("Toolbar/Copy"), doc);
    SetEnabled(Action("Edit/Cut"), m.DuplicateDelete);
    SetEnabled(Action("Edit/Paste"), m.Paste);
    SetEnabled(Action("Toolbar/Paste"), m.Paste);
    SetEnabled(Action("Edit/Paste As New"), m.PasteAsNew);
    SetEnabled(Action("Edit/Select"), doc);
    SetEnabled(Action("Edit/Select All"), doc);
    // Image and Process
    m_imageMenu->menuAction()->setEnabled(m.ImageMenu);
    m_processMenu->menuAction()->setEnabled(m.ProcessMenu);
    m_selectionMenu->menuAction()->setEnabled(m.SelectionMenu);
    // First the whole menu gets the general state, then the two adjustments get their own. The
    // other way round, the loop would overwrite them. The Selection entries below follow the same
    // order.
    for (QAction* a : m_imageMenu->actions())
        SetEnabled(a, m.ImageEntries);
    SetEnabled(Action("Image/Brightness / Contrast ..."), m.ImageAdjustments);
    SetEnabled(Action("Image/Color Balance"), m.ImageAdjustments);
    for (QAction* a : m_processMenu->actions())
        if (!a->isSeparator())
            SetEnabled(a, m.ProcessEntries);
    // Selection menu and the layer pop-up
    for (QAction* a : m_selectionEntries)
        SetEnabled(a, m.LayerEntries);
    for (QAction* a : m_popupEntries)
        SetEnabled(a, m.LayerEntries);
    for (const char* t : {"Rotate/Clockwise 90", "Rotate/Counterclockwise 90", "Rotate/Free Rotate",
                          "Flip/Vertical", "Flip/Horizontal (Mirror)"})
        SetEnabled(Action(QStringLiteral("Selection/") + t), m.LayerEntries);
    for (const char* t : {"Rotate/Clockwise 90", "Rotate/Counterclockwise 90", "Rotate/Free Rotate",
                          "Flip/Horizontal", "Flip/Vertical"})
        SetEnabled(Action(QStringLiteral("Popup/") + t), m.LayerEntries);
    SetEnabled(Action("Selection/Bring To Front"), m.BringToFront);
    SetEnabled(Action("Selection/One Level Up"), m.LevelUp);
    SetEnabled(Action("Selection/Send To Back"), m.SendToBack);
    SetEnabled(Action("Selection/One Level Down"), m.LevelDown);
    SetEnabled(Action("Selection/Duplicate"), m.DuplicateDelete);
    SetEnabled(Action("Selection/Delete Layer"), m.DuplicateDelete);
    // The pop-up opens only with a layer selected, so these two need no test.
    SetEnabled(Action("Popup/Duplicate"), true);
    SetEnabled(Action("Popup/Delete Layer"), true);
}

// Shows the sections that suit the selected layer: the layer properties for a bitmap layer, the
// crop section for a cut rectangle, and neither for other layers or none.
void TMainForm::SelectionChanged()
{
    TPositionedLayer* sel = m_doc.SelectedLayer();
    if (!m_side && !sel) {
        // The layer and crop sections are not made yet, and would stay hidden.
        UpdateMenus();
        m_view->viewport()->update();
        return;
    }
    TBitmapLayer* content = AsBitmapLayer(sel);
    TSideSections& s = Side();
    s.LayerProperties->setVisible(content != nullptr);
    s.Crop->setVisible(!content && sel && sel->Tag == kTagCutRect);
    if (content) {
        // Filling the controls must not count as the user moving them. Without the blockers,
        // setting the slider would reach the OpacityChanged handler, and merely selecting a layer
        // would report the document as changed.
        const QSignalBlocker b1(s.LayerOpacity), b2(s.LayerInterpolate), b3(s.Cropped);
        s.LayerOpacity->setValue(content->Bitmap.MasterAlpha);
        s.LayerInterpolate->setChecked(content->Bitmap.StretchFilter != TStretchFilter::Nearest);
        s.Cropped->setChecked(content->Cropped);
    }
    UpdateMenus();
    m_view->viewport()->update();
    s.LayersList->FollowSelection();
}

void TMainForm::DocumentChanged()
{
    // ChangeMark is already 777.
    m_layersTimer.start();
    UpdateMenus();
    UpdateStatusSize();
    // The test keeps the sections from being built just to hide one. Once they exist they must
    // follow the document, also when it is closed.
    if (m_side || m_doc.HasDocument())
        Side().CollageProperties->setVisible(m_doc.HasDocument());
    m_view->viewport()->update();
}

// Until the "Interpolate Layers" box has been clicked once, the canvas uses the Nearest filter,
// although the box starts ticked. After that the box decides, and its state is applied again at
// each change of size.
void TMainForm::CanvasSizeChanged()
{
    if (!m_canvasFollowsInterpolate)
        m_doc.Canvas.StretchFilter = TStretchFilter::Nearest;
    else
        m_doc.Canvas.StretchFilter =
            Side().ImageInterpolate->isChecked() ? TStretchFilter::Linear : TStretchFilter::Nearest;
    if (m_side || m_doc.HasDocument()) {
        Side().Image->setVisible(m_doc.HasDocument());
        Side().CollageProperties->setVisible(m_doc.HasDocument());
    }
    m_layersTimer.start();
    UpdateStatusSize();
    m_view->Relayout();
}

void TMainForm::LayerListChanged()
{
    m_layersTimer.start();
    m_view->viewport()->update();
}

void TMainForm::RepaintNeeded() { m_view->viewport()->update(); }

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window gets a show event each time it becomes visible again. The galleries are loaded and
    // the window is fitted only at the first one.
    if (!m_shown) {
        m_shown = true;
        m_startTimer.start();
        // Now that the frame is known, the frame too must lie on the screen; what that takes
        // counts as the screen's squeeze (the size asked for is still the one written back).
        const auto fit = [this] {
            if (isMaximized() || isMinimized() || isFullScreen() || !isVisible())
                return;
            const QRect before(pos(), size());
            FitToScreen(this);
            // Updated only if the window still had the place that ReadSettings gave it.
            // WriteSettings can then still recognise it as squeezed by the screen; a place the
            // user chose is not touched.
            if (QRect(pos(), size()) != before && before == m_fittedPlace)
                m_fittedPlace = QRect(pos(), size());
        };
        fit();
        QTimer::singleShot(60, this, fit); // again once the window manager has framed the window
    }
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // m_side is tested because calling Side() here would build all sections the first time the
    // window becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_side)
        m_side->CropProportions->setCurrentIndex(0); // the crop proportion box goes back to "Free"
}

// Lists the pictures of the three gallery folders, has them decoded in the background and adds
// them to their lists. Calling Side() builds the sections if nothing has done so before.
// GalleriesLoaded is sent once at the end, also when there was nothing to load.
void TMainForm::StartGalleryLoading()
{
    const QStringList masks = {"*.bmp", "*.jpg", "*.jpeg", "*.gif", "*.png"};
    std::vector<TThumbnailJob> jobs;
    struct TPlace {
        QListWidget* list;
        QString file, path;
    };
    // Runs parallel to jobs: entry i tells where the picture of job i belongs, so both must be
    // filled together. It is shared because the callbacks need it after this method has returned.
    auto places = std::make_shared<std::vector<TPlace>>(); // where each job's thumbnail goes
    for (const QString& folder : {QStringLiteral("Decor"), QStringLiteral("Captions"), QStringLiteral("Prewe")}) {
        QListWidget* list = Side().Galleries.value(folder);
        QDir dir(QString::fromStdString(AppFolder()) + folder);
        const QStringList files = dir.entryList(masks, QDir::Files, QDir::Name | QDir::IgnoreCase);
        // The box is in physical pixels: icons 120 wide at a ratio of 1.5 are decoded to fit 180,
        // so they stay sharp on a scaled screen.
        const int box = int(std::lround(list->iconSize().width() * list->devicePixelRatioF()));
        for (const QString& f : files) {
            const QString path = QString::fromStdString(AppFolder()) + folder + '/' + f;
            jobs.push_back({path.toStdString(), box, box});
            places->push_back({list, f, path});
        }
    }
    if (jobs.empty()) {
        // Sent from the event loop and not from here, so listeners get the signal after this
        // method has returned, as they do when pictures are loaded.
        QTimer::singleShot(0, this, [this] { emit GalleriesLoaded(); });
        return;
    }
    const int total = static_cast<int>(jobs.size());
    // Decoded on worker threads and added in name order as they arrive.
    m_galleryLoader = std::make_unique<TThumbnailLoader>(
        std::move(jobs), [this, places, total](int index, TBitmap32 thumb, const std::string&) {
            // Held by a shared pointer so that the queued call copies a pointer and not the
            // pixels.
            auto picture = std::make_shared<TBitmap32>(std::move(thumb));
            // Widgets may be used only on the thread of the user interface. The queued call moves
            // the rest there and runs it from the event loop; with `this` as its context it is
            // dropped if the form is gone by then.
            QMetaObject::invokeMethod(
                this,
                [this, places, total, index, picture] {
                    const TPlace& place = (*places)[static_cast<size_t>(index)];
                    // A damaged picture is left out of the gallery; the others still load.
                    if (!picture->Empty()) {
                        auto* entry = new QListWidgetItem(
                            ToIcon(*picture, QImage::Format_ARGB32, place.list->devicePixelRatioF()), QString(), place.list);
                        entry->setToolTip(QString::fromStdString(GalleryName(place.file.toStdString())));
                        // The entry keeps the full path of its picture, since its visible text is
                        // empty and its tooltip is only a display name.
                        entry->setData(Qt::UserRole, place.path);
                    }
                    // The last index marks the end because the pictures arrive in order. The test
                    // stands outside the one above, so a damaged last picture still ends the
                    // loading.
                    if (index == total - 1)
                        emit GalleriesLoaded();
                },
                Qt::QueuedConnection);
        });
}

// Asks about unsaved changes first, and a refusal keeps the window open with nothing touched. The
// settings are written through RunCommand, so a failure there shows a message but does not stop
// the closing. Only then is the document emptied, the selection before the layers, so that it does
// not refer to a layer that is gone.
void TMainForm::closeEvent(QCloseEvent* event)
{
    if (m_doc.HasDocument() && !AskSaveChanges()) {
        event->ignore();
        return;
    }
    RunCommand([this] { WriteSettings(); });
    m_doc.SelectLayer(nullptr);
    m_doc.ClearLayers();
    m_doc.Canvas.SetSize(0, 0);
    event->accept();
}

void TMainForm::PreferencesCommand()
{
    if (!m_preferences)
        m_preferences = new TPreferences(this);
    // The dialog is kept between uses, so it is filled again each time. Values left from a
    // cancelled visit would otherwise still be in its boxes.
    m_preferences->SetSettings(HistorySettings(m_doc));
    if (m_preferences->exec() != QDialog::Accepted)
        return;
    const THistorySettings h = m_preferences->Settings();
    SetHistorySettings(m_doc, h);
    QSettings settings(QString::fromStdString(SettingsFolder() + "Tessaria.ini"), QSettings::IniFormat);
    settings.setValue("History/Steps", h.Steps);
    // Stored in megabytes, the reverse of the shift in the constructor: 1,073,741,824 bytes are
    // written as 1024.
    settings.setValue("History/MemoryMB", int(h.BudgetBytes >> 20));
    UpdateMenus();
}

} // namespace tessaria
