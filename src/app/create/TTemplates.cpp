/*
 * Shows a TNewProjectModel as a form and feeds the user's edits back to it. Each control passes
 * its new value to the model, and Show() then copies the model's whole state back into the widgets
 * with their signals blocked. Width and height take a slower path: an edit goes to the model at
 * once, but the dependent recomputation waits for a short timer whose timeout runs TimerStep() and
 * Show(). Commit() finishes that work early, so the model is settled before the dialog is
 * accepted.
 */
#include "create/TTemplates.h"

#include <QtGui/QPainter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace tessaria {

namespace {
// The page preview: the model's rectangle inside the 289 x 305 frame at (344, 8).
class TPagePreview : public QWidget {
public:
    // Keeps a reference, not a copy, so a plain update() is enough to show the model's latest
    // page.
    explicit TPagePreview(TNewProjectModel& model, QWidget* parent) : QWidget(parent), m_model(model)
    {
        setFixedSize(289, 305);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(230, 230, 230));
        const TPreviewRect r = m_model.ViewPage();
        p.setPen(QColor(90, 90, 90));
        p.setBrush(Qt::white);
        // ViewPage() answers in the coordinates of the surrounding frame, so its corner is taken
        // off. A one pixel pen draws a rectangle one pixel wider than its width, hence the -1:
        // Left 344 and Width 289 cover columns 0 to 288, exactly this widget.
        p.drawRect(r.Left - 344, r.Top - 8, r.Width - 1, r.Height - 1);
    }

private:
    TNewProjectModel& m_model;
};
} // namespace

TTemplates::TTemplates(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("New Project"));
    auto* outer = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    auto* form = new QFormLayout;
    m_shabl = new QComboBox(page);
    // The index in this list is the number passed to ChoosePreset and returned by Preset(), so the
    // order of kPagePresets matters.
    for (const char* item : kPagePresets)
        m_shabl->addItem(QString::fromLatin1(item));
    m_cep = new QComboBox(page);
    // Units are added in the order of TSizeUnit, which lets the index be cast to the enum and
    // back.
    for (int i = 0; i < kSizeUnitCount; ++i)
        m_cep->addItem(QString::fromLatin1(SizeUnitName(static_cast<TSizeUnit>(i))));
    m_w = new QDoubleSpinBox(page);
    m_h = new QDoubleSpinBox(page);
    for (QDoubleSpinBox* box : {m_w, m_h}) {
        box->setDecimals(0);
        // The upper limit stays for good; Show() replaces the decimals and the minimum to suit the
        // unit.
        box->setRange(1, 32000);
    }
    m_resol = new QSpinBox(page);
    m_resol->setRange(1, 1600);
    m_resol->setSuffix(QStringLiteral(" dpi"));
    m_label3 = new QLabel(page);
    m_label7 = new QLabel(page);
    form->addRow(QStringLiteral("Template"), m_shabl);
    form->addRow(QStringLiteral("Width"), m_w);
    form->addRow(QStringLiteral("Height"), m_h);
    form->addRow(QStringLiteral("Units"), m_cep);
    form->addRow(QString(), m_label3);
    form->addRow(QStringLiteral("Resolution"), m_resol);
    auto* kb = new QHBoxLayout;
    kb->addWidget(m_label7);
    kb->addWidget(new QLabel(QStringLiteral("Kb"), page));
    kb->addStretch();
    form->addRow(QStringLiteral("Memory"), kb);
    m_book = new QRadioButton(QStringLiteral("Portrait"), page);
    m_alba = new QRadioButton(QStringLiteral("Landcape"), page);
    auto* orient = new QHBoxLayout;
    orient->addWidget(m_book);
    orient->addWidget(m_alba);
    form->addRow(QStringLiteral("Orientation"), orient);
    form->addRow(new QLabel(QStringLiteral("If you select ready background or album, the size of this\n"
                                           "project will be transform into the size of the background"),
                            page));
    row->addLayout(form);
    m_preview = new TPagePreview(m_model, page);
    row->addWidget(m_preview, 0, Qt::AlignTop);
    tabs->addTab(page, QStringLiteral("Page Setup"));
    outer->addWidget(tabs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* create = new QPushButton(QStringLiteral("Create project"), this);
    create->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(create);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);

    m_timer.setSingleShot(true);
    m_timer.setInterval(50);
    // QTimer stops a single-shot timer before it emits timeout, so if the model still has a step
    // pending, Show() can start the next one from here.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_model.TimerStep();
        Show();
    });
    // Runs on each change while typing. A running timer is left alone, so the recomputation comes
    // about 50 ms after the first edit, not after the last. Show() is not called here, which keeps
    // the text under the cursor untouched until then.
    auto numbersEdited = [this] {
        m_model.SetNumbers(m_w->value(), m_h->value());
        if (m_model.TimerPending() && !m_timer.isActive())
            m_timer.start();
        m_preview->update();
    };
    connect(m_w, &QDoubleSpinBox::valueChanged, this, numbersEdited);
    connect(m_h, &QDoubleSpinBox::valueChanged, this, numbersEdited);
    // QComboBox emits activated only for a user's choice, even when the same entry is picked
    // again, so a preset can be reapplied after its size was edited.
    connect(m_shabl, &QComboBox::activated, this, [this](int i) {
        m_model.ChoosePreset(i);
        Show();
    });
    connect(m_cep, &QComboBox::activated, this, [this](int i) {
        m_model.ChangeUnit(static_cast<TSizeUnit>(i));
        Show();
    });
    connect(m_resol, &QSpinBox::valueChanged, this, [this](int v) {
        m_model.SetResolution(v);
        Show();
    });
    // clicked is not emitted by setChecked, so Show() can set both buttons without a blocker.
    connect(m_book, &QRadioButton::clicked, this, [this] {
        m_model.ClickPortrait();
        Show();
    });
    connect(m_alba, &QRadioButton::clicked, this, [this] {
        m_model.ClickLandscape();
        Show();
    });
    connect(create, &QPushButton::clicked, this, [this] {
        // Comes before accept() so that whoever reads Model() afterwards finds the finished
        // numbers.
        Commit();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Show();
}

void TTemplates::Commit()
{
    // The model is about to do the waiting work itself, so the timeout is no longer needed; Show()
    // starts the timer again only if something is still pending.
    m_timer.stop();
    m_model.Commit();
    Show();
}

void TTemplates::Show()
{
    // Without the blockers, setting the width would call numbersEdited while the height box still
    // held its old number, and the model would take that mixed pair as an edit.
    const QSignalBlocker b1(m_w), b2(m_h), b3(m_resol), b4(m_shabl), b5(m_cep);
    // Whole numbers in Pixels and Inches, tenths in the metric units.
    const int decimals = SizeUnitDecimals(m_model.Unit());
    for (QDoubleSpinBox* box : {m_w, m_h}) {
        // Decimals go first because QDoubleSpinBox rounds both its minimum and its value to them:
        // with none, 0.1 would become 0 and 29.7 would become 30.
        box->setDecimals(decimals);
        box->setMinimum(decimals ? 0.1 : 1);
        box->setSingleStep(m_model.Unit() == TSizeUnit::Centimetres ? 0.1 : 1);
    }
    // A box already showing its number keeps its text, so typing "21." is not rewritten midway.
    if (m_w->value() != m_model.WidthNumber())
        m_w->setValue(m_model.WidthNumber());
    if (m_h->value() != m_model.HeightNumber())
        m_h->setValue(m_model.HeightNumber());
    m_resol->setValue(m_model.Resolution());
    m_shabl->setCurrentIndex(m_model.Preset());
    m_cep->setCurrentIndex(static_cast<int>(m_model.Unit()));
    m_label3->setText(QString::fromLatin1(m_model.UnitName()));
    m_label7->setText(QString::fromStdString(m_model.SizeLabel()));
    m_book->setChecked(m_model.Portrait());
    m_alba->setChecked(m_model.Landscape());
    // Covers changes that leave the model with a pending step without passing through
    // numbersEdited.
    if (m_model.TimerPending() && !m_timer.isActive())
        m_timer.start();
    m_preview->update();
}

} // namespace tessaria
