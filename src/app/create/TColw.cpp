/*
 * Runs a wizard dialog as a stack of pages and, at the end, applies the chosen template to the
 * document it was given. Enter is the one place that switches pages: it sets the buttons, then
 * prepares the template sheet or the photo page. The photo page reads the selected template into
 * m_template and sizes the slot states and pictures to match. AddPhotos or SetPhotoFolder then
 * fills m_photos, and Next stays disabled until one of them has succeeded. Finish makes the page,
 * applies the template with that list, empties the undo history and closes the dialog.
 */
#include "create/TColw.h"

#include "codecs/Picture.h"
#include "common/Error.h"
#include "create/FaceSetting.h"
#include "create/TemplatePictures.h"
#include "files/NameFilters.h"
#include "history/Steps.h"
#include "view/QtBitmap.h"
#include "widgets/AppFolder.h"
#include "widgets/Messages.h"
#include "widgets/PictureFileDialog.h"
#include "widgets/TThumbnailGrid.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

namespace {

// These are positions in m_pages, so they must follow the order in which the constructor adds its
// pages. The empty widget added at index 5 is what puts the progress page at 6.
constexpr int kPageType = 0, kPageSize = 1, kPageTemplates = 2, kPagePhotos = 3, kPageSettings = 4, kPageFin = 6;

} // namespace

// The document is held by reference and must outlive the dialog. Child widgets belong to their Qt
// parents, so nothing here is deleted by hand.
TColw::TColw(TDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("TColw"));
    setWindowTitle(QStringLiteral("Collage Templates"));
    auto* outer = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral(
        "Now you may create nice collages in minutes! Choose composition and template,\n"
        "set canvas size, load photos... and your collage is ready. Next you will be able\n"
        "to modify the result, save it and print."), this);
    header->setObjectName(QStringLiteral("Header"));
    header->setStyleSheet(QStringLiteral("background: white; color: black; padding: 8px;"));
    outer->addWidget(header);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages, 1);

    // 0: type
    {
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        m_layout = new QRadioButton(QStringLiteral("Layout"), page);
        m_collage = new QRadioButton(QStringLiteral("Collage"), page);
        m_layout->setChecked(true);
        // Both radio buttons have the page as parent, which makes them exclude each other although
        // they sit in separate column layouts.
        for (auto [radio, collage] : {std::pair{m_layout, false}, std::pair{m_collage, true}}) {
            auto* col = new QVBoxLayout;
            auto* pic = new QLabel(page);
            pic->setPixmap(TemplateTypePicture(collage));
            pic->setAlignment(Qt::AlignCenter);
            col->addStretch();
            col->addWidget(pic, 0, Qt::AlignHCenter);
            col->addWidget(radio, 0, Qt::AlignHCenter);
            col->addStretch();
            row->addLayout(col);
        }
        m_pages->addWidget(page);
    }
    // 1: size
    {
        auto* page = new QWidget;
        auto* l = new QVBoxLayout(page);
        auto* orient = new QGroupBox(QStringLiteral("Page Orientation"), page);
        auto* ol = new QHBoxLayout(orient);
        m_landscape = new QRadioButton(QStringLiteral("Landscape"), orient);
        m_portrait = new QRadioButton(QStringLiteral("Portrait"), orient);
        m_landscape->setChecked(true);
        ol->addWidget(m_landscape);
        ol->addWidget(m_portrait);
        l->addWidget(orient);
        l->addWidget(new QLabel(QStringLiteral("Collage size"), page));
        m_size = new QComboBox(page);
        m_size->setObjectName(QStringLiteral("CollageSize"));
        // The row number of this list is what Finish passes to CreatePage, so rows must stay in
        // the order of kCollageSizes, with none added or sorted.
        for (const TCollageSize& c : kCollageSizes)
            m_size->addItem(QString::fromLatin1(c.Text));
        m_size->setCurrentIndex(4);
        l->addWidget(m_size);
        l->addStretch();
        m_pages->addWidget(page);
    }
    // 2: templates
    {
        // Created without a parent; the stack takes ownership when the grid is added to it.
        m_grid = new TThumbnailGrid(115, nullptr, 77);
        m_grid->setObjectName(QStringLiteral("Compos"));
        m_pages->addWidget(m_grid);
    }
    // 3: photos
    {
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        m_previewLabel = new QLabel(page);
        m_previewLabel->setObjectName(QStringLiteral("SlotPreview"));
        // Fits both shapes of the preview, 300 x 230 and 230 x 300, with a pixel to spare on each
        // side of the longer edge, so the page doesn't shift with the orientation.
        m_previewLabel->setFixedSize(302, 302);
        m_previewLabel->setAlignment(Qt::AlignCenter);
        row->addWidget(m_previewLabel);
        auto* col = new QVBoxLayout;
        m_separate = new QRadioButton(QStringLiteral("Add separate photos"), page);
        m_separate->setChecked(true);
        m_addPhoto = new QPushButton(QStringLiteral("Add photo to project"), page);
        m_fromFolder = new QRadioButton(QStringLiteral("Add folder with photos"), page);
        m_folderButton = new QPushButton(QStringLiteral("Choose a folder"), page);
        m_folderButton->setObjectName(QStringLiteral("FolderChooser"));
        col->addWidget(m_separate);
        col->addWidget(m_addPhoto);
        col->addWidget(new QLabel(QStringLiteral("Choose photo for the red layer. When you choose it the layer\n"
                                                 "will be green. If you want to change these photos press Back."),
                                  page));
        col->addSpacing(10);
        col->addWidget(m_fromFolder);
        col->addWidget(m_folderButton);
        col->addWidget(new QLabel(QStringLiteral("If you add a folder to the project the first  photos from\n"
                                                 "this folder will be added automatically"),
                                  page));
        col->addStretch();
        row->addLayout(col, 1);
        m_pages->addWidget(page);
    }
    // 4: settings
    {
        auto* page = new QWidget;
        auto* row = new QHBoxLayout(page);
        auto* fit = new QGroupBox(QStringLiteral("How to fit the size of the photos"), page);
        auto* fl = new QVBoxLayout(fit);
        m_crop = new QButtonGroup(this);
        // The button ids 0 to 2 are cast straight to TTemplateCrop in Finish, so the texts must
        // stay in the order of that enum.
        const char* crops[] = {"Crop manually", "Auto crop from the center", "Don't change"};
        for (int i = 0; i < 3; ++i) {
            auto* r = new QRadioButton(QString::fromLatin1(crops[i]), fit);
            m_crop->addButton(r, i);
            fl->addWidget(r);
        }
        m_crop->button(1)->setChecked(true);
        // Beside the automatic crop: the window moved to keep the photo's faces in view.
        m_keepFaces = new QCheckBox(QStringLiteral("Keep faces in view"), fit);
        m_keepFaces->setObjectName(QStringLiteral("KeepFaces"));
        m_keepFaces->setChecked(RememberedKeepFaces(kTemplateFacesKey));
        auto* indent = new QHBoxLayout;
        indent->addSpacing(fit->fontMetrics().height() + 4); // under its radio button's text
        indent->addWidget(m_keepFaces);
        // Rows 0 and 1 are the first two radio buttons, so inserting at 2 puts the box directly
        // below the automatic crop and above "Don't change".
        fl->insertLayout(2, indent);
        // Asked once, when the dialog is built; the answer is captured by the lambda below and
        // holds for the dialog's lifetime. Without a finder the tooltip gives the reason the box
        // is disabled.
        const bool finder = FaceFinderAvailable();
        m_keepFaces->setToolTip(finder ? QStringLiteral("The crop is moved from the centre so that the faces found in "
                                                        "each photo stay in the picture.")
                                       : QString::fromStdString(FaceFinderProblem()));
        auto follow = [this, finder] { m_keepFaces->setEnabled(finder && m_crop->checkedId() == 1); };
        connect(m_crop, &QButtonGroup::idToggled, this, follow);
        // The default crop was checked before the signal was connected, so the box's first state
        // has to be set by hand.
        follow();
        fl->addStretch();
        row->addWidget(fit);
        m_processingBox = new QGroupBox(QStringLiteral("Additional Processing"), page);
        auto* pl = new QVBoxLayout(m_processingBox);
        m_processing = new QButtonGroup(this);
        // As with the crop buttons, the ids 0 to 5 become TLayoutProcessing values in Finish, and
        // the order here must match the enum.
        const char* processings[] = {"No", "Halo Effect", "Oval shape", "Blur edges", "Round corners", "Button effect"};
        for (int i = 0; i < 6; ++i) {
            auto* r = new QRadioButton(QString::fromLatin1(processings[i]), m_processingBox);
            m_processing->addButton(r, i);
            pl->addWidget(r);
        }
        m_processing->button(0)->setChecked(true);
        row->addWidget(m_processingBox);
        m_pages->addWidget(page);
    }
    m_pages->addWidget(new QWidget); // 5: never shown
    // 6: progress
    {
        auto* page = new QWidget;
        auto* l = new QVBoxLayout(page);
        l->addStretch();
        l->addWidget(new QLabel(QStringLiteral("Collage processing in progress. Please wait..."), page));
        m_progress = new QProgressBar(page);
        l->addWidget(m_progress);
        l->addStretch();
        m_pages->addWidget(page);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_back = new QPushButton(QStringLiteral("<< Back"), this);
    m_next = new QPushButton(QStringLiteral("Next >>"), this);
    QFont bold = m_next->font();
    bold.setBold(true);
    m_next->setFont(bold);
    m_next->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(m_back);
    buttons->addWidget(m_next);
    buttons->addWidget(m_cancel);
    outer->addLayout(buttons);

    connect(m_next, &QPushButton::clicked, this, &TColw::Next);
    connect(m_back, &QPushButton::clicked, this, &TColw::Back);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Choosing either type toggles m_layout, so this one connection covers both directions. Open
    // sets the starting state, for which no signal is sent.
    connect(m_layout, &QRadioButton::toggled, this, [this](bool on) { m_processingBox->setVisible(on); });
    connect(m_addPhoto, &QPushButton::clicked, this, &TColw::AddPhotos);
    connect(m_folderButton, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Choose a folder"),
                                                                 m_folder.isEmpty() ? QDir::homePath() : m_folder);
        if (!folder.isEmpty())
            SetPhotoFolder(folder);
    });
    // A folder chosen earlier is used again at once, so switching modes doesn't ask for it a
    // second time.
    connect(m_fromFolder, &QRadioButton::clicked, this, [this] {
        if (!m_folder.isEmpty())
            SetPhotoFolder(m_folder);
        m_addPhoto->setEnabled(SeparatePhotos());
        m_folderButton->setEnabled(!SeparatePhotos());
    });
    // Returning to separate photos starts over: BuildPrev reads the template again and resets each
    // slot, the list is emptied, and Next waits for a full pass of AddPhotos.
    connect(m_separate, &QRadioButton::clicked, this, [this] {
        BuildPrev();
        m_photos.clear();
        m_addPhoto->setEnabled(SeparatePhotos());
        m_folderButton->setEnabled(!SeparatePhotos());
        m_next->setEnabled(false);
    });
    connect(m_grid, &TThumbnailGrid::itemDoubleClicked, this, [this] { Next(); });
    // The default chooser, which SetFileChooser can replace. AddPhotos takes an empty result as a
    // cancel.
    m_chooseFile = [this] { return ChoosePictureFile(this, PhotoNameFilters().join(QStringLiteral(";;")), m_lastPhotoFolder); };
    resize(680, 470);
}

bool TColw::Collage() const { return m_collage->isChecked(); }
bool TColw::Portrait() const { return m_portrait->isChecked(); }
bool TColw::SeparatePhotos() const { return m_separate->isChecked(); }
int TColw::Page() const { return m_pages->currentIndex(); }

// Going through Enter resets the page and the buttons, which after an earlier run still stand at
// the progress page. The result is the dialog code: accepted from Finish, rejected from Cancel.
int TColw::Open()
{
    m_processingBox->setVisible(m_layout->isChecked());
    Enter(kPageType);
    return exec();
}

void TColw::Enter(int page)
{
    m_pages->setCurrentIndex(page);
    m_back->setEnabled(page != kPageType && page != kPageFin);
    m_next->setEnabled(page != kPageFin);
    m_next->setText(page == kPageSettings ? QStringLiteral("OK") : QStringLiteral("Next >>"));
    // Page preparation comes after the general button states because EnterPhotos may disable Next
    // again; in the opposite order Next would be enabled with no photos chosen.
    if (page == kPageTemplates)
        UpdSheet();
    else if (page == kPagePhotos)
        EnterPhotos();
}

void TColw::Next()
{
    const int page = Page();
    // From the settings page Finish jumps to page 6 itself, so stepping by one never reaches the
    // empty page 5. On page 6 this does nothing.
    if (page == kPageSettings) {
        Finish();
        return;
    }
    if (page < kPageSettings)
        Enter(page + 1);
}

void TColw::Back()
{
    const int page = Page();
    // Stepping back from settings to photos goes through EnterPhotos, which empties the list:
    // separate photos must be chosen again, while a folder is read again.
    if (page > kPageType && page <= kPageSettings)
        Enter(page - 1);
}

void TColw::UpdSheet()
{
    const QString folder =
        QString::fromStdString(TemplatePreviewFolder(AppFolder(), Collage(), Portrait()));
    // The folder depends on type and orientation, so a reload happens when either has changed or
    // the grid is empty. Otherwise the grid is left alone and the user's selection survives going
    // back and forth.
    if (m_grid->Folder() != folder || m_grid->count() == 0) {
        m_grid->Load(folder);
        NameTemplates();
    }
    // A template is preselected so that Next has one to work with; with an empty grid the row
    // stays negative and TemplatePath returns an empty string.
    if (m_grid->currentRow() < 0 && m_grid->count() > 0)
        m_grid->setCurrentRow(0);
}

void TColw::NameTemplates()
{
    // Each thumbnail named by its number and the photos its template takes, under the picture.
    const int line = m_grid->fontMetrics().height();
    for (int i = 0; i < m_grid->count(); ++i) {
        QListWidgetItem* item = m_grid->item(i);
        QString name = QString::number(i + 1);
        try {
            // The grid row doubles as the template's index, so the thumbnails must be in the same
            // order as the templates. Row 0 reads index 0 and is labelled 1, for example "1: 4
            // photos".
            const TTemplate t = ReadTemplateFile(TemplateFilePath(AppFolder(), Collage(), Portrait(), i));
            const int photos = t.PhotoSlotCount();
            name += photos == 1 ? QStringLiteral(": 1 photo") : QStringLiteral(": %1 photos").arg(photos);
        } catch (const Error&) {
            // an unreadable template says so when it is chosen
        }
        item->setText(name);
        // This adds to the item's present height, so a second pass over the same items would
        // stretch them again. UpdSheet therefore calls this just after a load.
        item->setSizeHint(item->sizeHint() + QSize(0, line + 4));
    }
}

QImage TColw::SlotPicture(const QString& path) const
{
    try {
        return ToQImage(LoadThumbnail(path.toStdString(), 200, 200), QImage::Format_RGB32);
    } catch (const Error&) {
        return QImage(); // the slot stays green; the collage reports the photo
    }
}

QString TColw::TemplatePath() const
{
    const int position = m_grid->currentRow();
    if (position < 0)
        return {};
    return QString::fromStdString(TemplateFilePath(AppFolder(), Collage(), Portrait(), position));
}

void TColw::BuildPrev()
{
    const QString path = TemplatePath();
    // Reset before reading, so that after a failed read or with no selection the previous
    // template's slots don't remain in use.
    m_template = TTemplate{};
    if (!path.isEmpty()) {
        try {
            m_template = ReadTemplateFile(path.toStdString());
        } catch (const Error& e) {
            QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
        }
    }
    m_preview = QImage(Portrait() ? 230 : 300, Portrait() ? 300 : 230, QImage::Format_RGB32);
    // States and pictures are rebuilt together with the template, since AddPhotos and
    // SetPhotoFolder index them by slot number. Anything that replaces m_template has to do the
    // same.
    m_slotState = InitialSlotStates(m_template);
    m_slotPictures.assign(m_template.Slots.size(), QImage());
    PaintPreview();
}

void TColw::PaintPreview()
{
    PaintTemplatePreview(m_preview, m_template, m_slotState, m_slotPictures);
    m_previewLabel->setPixmap(QPixmap::fromImage(m_preview));
}

void TColw::EnterPhotos()
{
    // Starts afresh on each entry, because the user may have picked another template, type or
    // orientation since the last visit, and the old list would not match its slots.
    BuildPrev();
    m_photos.clear();
    m_addPhoto->setEnabled(SeparatePhotos());
    m_folderButton->setEnabled(!SeparatePhotos());
    if (SeparatePhotos())
        m_next->setEnabled(false);
    else if (!m_folder.isEmpty())
        SetPhotoFolder(m_folder);
    else
        m_next->setEnabled(false);
}

void TColw::AddPhotos()
{
    // Builds one entry per slot, in slot order, with kDecorationEntry standing in where no photo
    // is needed, so entry i belongs to slot i. Slots of photo, decoration, photo ask for two files
    // and give three entries.
    m_photos.clear();
    for (size_t i = 0; i < m_template.Slots.size(); ++i) {
        m_slotState[i] = 1;
        PaintPreview();
        // The red slot has to be on screen before the file dialog blocks this loop. User input is
        // held back so that a click on Back or Cancel can't change the wizard in the middle of the
        // pass.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (m_template.Slots[i].IsPhoto()) {
            const QString file = m_chooseFile ? m_chooseFile() : QString();
            if (file.isEmpty()) {
                // Cancelled: the slots chosen so far stay green; the user can start again.
                m_addPhoto->setEnabled(true);
                // The list is now shorter than the slots, so Next must stay disabled; pressing the
                // button again clears it and begins at the first slot.
                m_next->setEnabled(false);
                return;
            }
            m_photos.push_back(file.toStdString());
            m_slotPictures[i] = SlotPicture(file);
        } else {
            m_photos.push_back(kDecorationEntry);
        }
        m_slotState[i] = 2;
        PaintPreview();
    }
    // Every slot is filled. Entering the page again or clicking "Add separate photos" enables the
    // button for a new pass.
    m_addPhoto->setEnabled(false);
    m_next->setEnabled(true);
}

void TColw::SetPhotoFolder(const QString& folder)
{
    // Stored before the folder is read, so even after a failure the button shows it and the next
    // entry to the page in folder mode tries it again.
    m_folder = folder;
    m_folderButton->setText(folder);
    m_photos.clear();
    std::vector<std::string> files;
    const QDir dir(folder);
    // Sorted by name without regard to case, which decides which photos count as the first ones of
    // the folder.
    for (const QString& f : dir.entryList({"*.bmp", "*.jpg", "*.jpeg"}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        files.push_back(dir.filePath(f).toStdString());
    try {
        m_photos = FolderPhotoList(m_template, files, folder.toStdString());
    } catch (const Error& e) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
        m_next->setEnabled(false);
        return;
    }
    // All slots turn green, decorations included, but a picture is loaded just for photo entries.
    // The size check covers a list with fewer entries than there are slots.
    for (size_t i = 0; i < m_slotState.size(); ++i) {
        m_slotState[i] = 2;
        if (i < m_photos.size() && m_photos[i] != kDecorationEntry)
            m_slotPictures[i] = SlotPicture(QString::fromStdString(m_photos[i]));
    }
    PaintPreview();
    m_next->setEnabled(true);
}

void TColw::Finish()
{
    // Shows the progress page and disables Back and Next before the long work starts. Cancel stays
    // enabled, but the event calls below hold user input back while the template is applied.
    Enter(kPageFin);
    const int slotCount = int(m_template.Slots.size());
    // A provisional range until the first step report replaces it: 3 slots give 0 to 6. The
    // minimum of 1 matters because a bar with range 0 to 0 shows a busy animation instead of
    // progress.
    m_progress->setRange(0, std::max(1, 2 * slotCount));
    m_progress->setValue(0);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    CreatePage(m_doc, m_size->currentIndex(), Portrait());
    // The supplied settings are the base, and the wizard's own choices below overwrite their
    // fields. The application folder is filled in just when it was left empty.
    TTemplateApplySettings s = m_settings ? m_settings() : TTemplateApplySettings{};
    if (s.AppFolder.empty())
        s.AppFolder = AppFolder();
    s.Collage = Collage();
    s.Crop = static_cast<TTemplateCrop>(m_crop->checkedId());
    // The box can be ticked yet disabled, so the tick alone isn't enough. The next line remembers
    // the tick whatever the crop, so choosing another crop once doesn't lose the preference.
    s.KeepFaces = s.Crop == TTemplateCrop::AutoCentre && m_keepFaces->isEnabled() && m_keepFaces->isChecked();
    RememberKeepFaces(kTemplateFacesKey, m_keepFaces->isChecked());
    s.Processing = static_cast<TLayoutProcessing>(m_processing->checkedId());
    // The wrapper goes into a copy. Set on m_host itself, it would wrap the previous wrapper on
    // each further run and report every step several times.
    TTemplateHost host = m_host;
    const std::function<void(int, int)> outerStep = m_host.Step;
    host.Step = [this, outerStep](int done, int total) {
        m_progress->setRange(0, std::max(1, total));
        m_progress->setValue(done);
        if (outerStep)
            outerStep(done, total);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    // An error is shown but doesn't end the function: the page has been made by then, so the
    // history is still cleared, the callback run and the dialog accepted.
    try {
        ApplyCollageTemplate(m_doc, m_template, m_photos, s, host, LoadPicture);
    } catch (const Error& e) {
        ShowError(this, e, windowTitle());
    } catch (const std::bad_alloc&) {
        ShowError(this, QStringLiteral("There is not enough memory for this collage."), windowTitle());
    }
    // The collage is a new document: the snapshots its inner steps recorded are of states the
    // user never saw, so Undo starts empty.
    ClearHistory(m_doc);
    // Runs before accept, while the dialog is still open.
    if (m_finished)
        m_finished();
    accept();
}

} // namespace tessaria
