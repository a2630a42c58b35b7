/*
 * Builds and runs two dialogs: the auto collage's settings, exchanged with the caller as one
 * TAutoCollageSettings, and a list of favourite folders. In the settings dialog a change of
 * preset, check box or shape leads to FollowChecks, which greys out the controls that do not
 * apply, while Settings and SetSettings translate between controls and values. Pictures for the
 * shape list are made by a TThumbnailLoader started at the first show and come back as queued
 * calls. The folder dialog hands its choice over by a signal and stays open.
 */
#include "create/TSetupCollage.h"

#include "codecs/ThumbnailLoader.h"
#include "create/FaceSetting.h"
#include "view/QtBitmap.h"
#include "widgets/AppFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tessaria {

// ---------------------------------------------------------------------------- Settings
TSetupCollage::TSetupCollage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSetupCollage"));
    setWindowTitle(QStringLiteral("Settings"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_preset = new QComboBox(this);
    m_preset->setObjectName(QStringLiteral("CollagePreset"));
    for (const char* p : kAutoCollagePresets)
        m_preset->addItem(QString::fromLatin1(p));
    form->addRow(QStringLiteral("Presets"), m_preset);
    // Caption, limits and default come from one TIntSetting. The range is set before the value,
    // because a spin box cuts a value to its present range, which is 0 to 99 at first.
    auto spin = [this](const char* name, const TIntSetting& setting) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(setting.Minimum, setting.Maximum);
        s->setValue(setting.Default);
        return s;
    };
    m_canvasPole = spin("CanvasPole", kCanvasSpacing);
    m_photoPole = spin("PhotoPole", kPhotoSpacing);
    form->addRow(QString::fromUtf8(kCanvasSpacing.Caption), m_canvasPole);
    form->addRow(QString::fromUtf8(kPhotoSpacing.Caption), m_photoPole);
    outer->addLayout(form);

    auto* location = new QGroupBox(QStringLiteral("Location"), this);
    auto* lf = new QFormLayout(location);
    m_randPos = new QCheckBox(QStringLiteral("Enable random location"), location);
    m_randPos->setObjectName(QStringLiteral("RandPos"));
    m_posAmp = spin("PosAmp", kRandomLocation);
    lf->addRow(m_randPos);
    lf->addRow(QString::fromUtf8(kRandomLocation.Caption), m_posAmp);
    outer->addWidget(location);
    auto* angle = new QGroupBox(QStringLiteral("Angle"), this);
    auto* af = new QFormLayout(angle);
    m_randAngle = new QCheckBox(QStringLiteral("Enable random angle"), angle);
    m_randAngle->setObjectName(QStringLiteral("RandAngle"));
    m_angleAmp = spin("AngleAmp", kRandomAngle);
    af->addRow(m_randAngle);
    af->addRow(QString::fromUtf8(kRandomAngle.Caption), m_angleAmp);
    outer->addWidget(angle);
    // Beside the square grid: photos kept whole in justified rows.
    m_rows = new QCheckBox(QStringLiteral("Keep whole photos (rows)"), this);
    m_rows->setObjectName(QStringLiteral("Rows"));
    m_rows->setToolTip(QStringLiteral("Rows of equal height across the canvas, each photo at its own proportion: "
                                      "nothing is cropped."));
    outer->addWidget(m_rows);
    // Crops that keep the faces in view (the grid's and the shape's cells crop; rows do not).
    m_keepFaces = new QCheckBox(QStringLiteral("Keep faces in view"), this);
    m_keepFaces->setObjectName(QStringLiteral("KeepFaces"));
    m_keepFaces->setChecked(RememberedKeepFaces(kAutoCollageFacesKey));
    m_keepFaces->setToolTip(FaceFinderAvailable()
                                ? QStringLiteral("Each photo's crop is moved from the centre so that the faces found in "
                                                 "it stay in the picture.")
                                : QString::fromStdString(FaceFinderProblem()));
    outer->addWidget(m_keepFaces);
    connect(m_rows, &QCheckBox::toggled, this, &TSetupCollage::FollowChecks);
    // Remembered only when the dialog is accepted; closing it any other way keeps the earlier
    // choice.
    connect(this, &QDialog::accepted, this, [this] { RememberKeepFaces(kAutoCollageFacesKey, m_keepFaces->isChecked()); });
    // Or a collage in a shape: one of the mask pictures, and how many cells a photo gets.
    auto* shapeForm = new QFormLayout;
    m_shape = new QComboBox(this);
    m_shape->setObjectName(QStringLiteral("Shape"));
    m_shape->addItem(QStringLiteral("None"), QString());
    // The name is joined without a separator, so AppFolder() has to end with one. If the folder is
    // absent or holds no pictures, the list keeps just "None".
    const QDir masks(QString::fromStdString(AppFolder()) + QStringLiteral("Masks"));
    for (const QFileInfo& f : masks.entryInfoList({"*.png", "*.jpg", "*.bmp"}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        m_shape->addItem(f.completeBaseName(), f.absoluteFilePath()); // named by its picture's file
    m_density = spin("Density", kCellsPerPhoto);
    shapeForm->addRow(QStringLiteral("Shape"), m_shape);
    shapeForm->addRow(QString::fromUtf8(kCellsPerPhoto.Caption), m_density);
    outer->addLayout(shapeForm);
    // Connected after the list is filled: adding the first entry moves the current index from -1
    // to 0, and FollowChecks would then use m_density before it exists.
    connect(m_shape, &QComboBox::currentIndexChanged, this, &TSetupCollage::FollowChecks);

    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(QStringLiteral("\u041E\u041A"), this); // "ОК"
    ok->setDefault(true);
    row->addWidget(ok);
    outer->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_randPos, &QCheckBox::toggled, this, &TSetupCollage::FollowChecks);
    connect(m_randAngle, &QCheckBox::toggled, this, &TSetupCollage::FollowChecks);
    // Starts from the present settings, so whatever the preset does not touch is written back as
    // it was. SetSettings leaves m_preset alone, so this does not call itself. Filling the list
    // above applied no preset, as nothing was connected yet.
    connect(m_preset, &QComboBox::currentIndexChanged, this, [this](int index) {
        TAutoCollageSettings s = Settings();
        ApplyAutoCollagePreset(index, s);
        SetSettings(s);
    });
    FollowChecks();
}

void TSetupCollage::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // An existing loader means the pictures were already requested, and a list with fewer than two
    // entries has no shape to draw.
    if (m_shapeIcons || m_shape->count() < 2)
        return;
    // Each shape shown as its mask, so "M02" is seen to be a heart.
    const int side = std::max(24, m_shape->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_shape) * 3 / 2);
    const double dpr = devicePixelRatioF();
    std::vector<std::string> paths;
    // "None" at row 0 has no picture, so the loader's index 0 belongs to row 1; hence the `index +
    // 1` in the callback.
    for (int i = 1; i < m_shape->count(); ++i)
        paths.push_back(m_shape->itemData(i).toString().toStdString());
    m_shape->setIconSize(QSize(side, side));
    // The icon is made in device pixels: 24 at a ratio of 1.5 needs 36.
    const int pixels = int(std::lround(side * dpr));
    m_shapeIcons = std::make_unique<TThumbnailLoader>(
        std::move(paths), pixels, pixels, [this, dpr](int index, TBitmap32 thumb, const std::string&) {
            auto picture = std::make_shared<TBitmap32>(std::move(thumb));
            // List entries may be changed only on the GUI thread, so the result is queued to the
            // dialog. An unreadable mask leaves its entry without an icon.
            QMetaObject::invokeMethod(
                this,
                [this, index, picture, dpr] {
                    if (!picture->Empty() && index + 1 < m_shape->count())
                        m_shape->setItemIcon(index + 1, ToIcon(*picture, QImage::Format_RGB32, dpr));
                },
                Qt::QueuedConnection);
        });
}

// Defined here, where TThumbnailLoader is a complete type; the header only declares it, and the
// unique_ptr could not delete it there.
TSetupCollage::~TSetupCollage() = default;

// Changes only what is enabled. A greyed control keeps its check or number, so the user finds it
// again when it applies, and Settings() still reports it.
void TSetupCollage::FollowChecks()
{
    m_density->setEnabled(m_shape->currentIndex() > 0);
    m_rows->setEnabled(m_shape->currentIndex() == 0); // a shape has its own cells
    // Has to follow the line above, whose result it reads. With rows checked and a shape chosen,
    // m_rows is disabled, `rows` is false and the random options are available again.
    const bool rows = m_rows->isEnabled() && m_rows->isChecked();
    // Rows keep their photos straight and in line: the random shifts and turns do not apply.
    m_randPos->setEnabled(!rows);
    m_randAngle->setEnabled(!rows);
    m_posAmp->setEnabled(!rows && m_randPos->isChecked());
    m_angleAmp->setEnabled(!rows && m_randAngle->isChecked());
    m_keepFaces->setEnabled(FaceFinderAvailable() && !rows);
}

TAutoCollageSettings TSetupCollage::Settings() const
{
    // The values are placed by position, so their order has to match the struct's members: both
    // spacings, then location and angle, each as switch and amount.
    TAutoCollageSettings s{m_canvasPole->value(), m_photoPole->value(), m_randPos->isChecked(),
                           m_posAmp->value(),     m_randAngle->isChecked(), m_angleAmp->value()};
    s.Rows = m_rows->isChecked();
    s.ShapeMask = m_shape->currentData().toString().toStdString();
    s.Density = m_density->value();
    // Without a face finder this is false whatever the box shows.
    s.KeepFaces = FaceFinderAvailable() && m_keepFaces->isChecked(); // rows crop nothing: there it does nothing
    return s;
}

// Spin boxes cut values outside their limits. The setters emit signals only when something
// changes, and FollowChecks may run on a half-filled dialog meanwhile.
void TSetupCollage::SetSettings(const TAutoCollageSettings& s)
{
    m_canvasPole->setValue(s.CanvasPole);
    m_photoPole->setValue(s.PhotoPole);
    m_randPos->setChecked(s.RandPos);
    m_posAmp->setValue(s.PosAmp);
    m_randAngle->setChecked(s.RandAngle);
    m_angleAmp->setValue(s.AngleAmp);
    m_rows->setChecked(s.Rows);
    // The mask is matched by the absolute path stored with its entry. findData gives -1 for an
    // unknown one, which becomes 0, "None".
    m_shape->setCurrentIndex(std::max(0, m_shape->findData(QString::fromStdString(s.ShapeMask))));
    m_density->setValue(s.Density);
    m_keepFaces->setChecked(s.KeepFaces);
    // Brings the controls into line once all values are in, also when no setter caused a signal.
    FollowChecks();
}

// ---------------------------------------------------------------------------- Favourites
TFavor::TFavor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFavor"));
    setWindowTitle(QStringLiteral("Favorite Folders"));
    auto* outer = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("FVL"));
    outer->addWidget(m_list, 1);
    auto* row = new QHBoxLayout;
    auto* load = new QPushButton(QStringLiteral("Load this folder"), this);
    load->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    row->addStretch();
    row->addWidget(load);
    row->addWidget(close);
    outer->addLayout(row);
    // Shared by the button and a double click. The text is trimmed only for the test; the folder
    // is sent exactly as listed, and the dialog is not closed here.
    auto choose = [this] {
        const QListWidgetItem* it = m_list->currentItem();
        if (!it || it->text().trimmed().isEmpty())
            return; // nothing chosen, or an empty line
        emit FolderChosen(it->text());
    };
    connect(load, &QPushButton::clicked, this, choose);
    connect(m_list, &QListWidget::itemDoubleClicked, this, choose);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 300);
}

// Replaces the whole list. Empty and repeated lines are kept as given; `choose` ignores the empty
// ones.
void TFavor::SetFolders(const std::vector<std::string>& folders)
{
    m_list->clear();
    for (const std::string& f : folders)
        m_list->addItem(QString::fromStdString(f));
}


} // namespace tessaria
