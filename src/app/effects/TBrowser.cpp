/*
 * Fills an icon list with effect previews each time the dialog is shown, and applies the chosen
 * one to the document it was given. Fill has the previews written as picture files and reads them
 * back in name order, so a row number in the list doubles as the effect number that ApplyIt passes
 * on. OK and a double click both end in ApplyIt.
 */
#include "effects/TBrowser.h"

#include "codecs/Picture.h"
#include "common/Error.h"
#include "effects/Adjustments.h"
#include "effects/Browser.h"
#include "history/History.h"
#include "view/QtBitmap.h"
#include "widgets/AppFolder.h"
#include "widgets/DialogButtons.h"
#include "widgets/Messages.h"

#include <QtCore/QDir>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace tessaria {

TBrowser::TBrowser(TDocument& doc, QWidget* parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Effects Browser"));
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);
    m_view = new QListWidget(this);
    m_view->setViewMode(QListView::IconMode);
    m_view->setIconSize(QSize(60, 60));
    m_view->setSpacing(4);
    m_view->setMovement(QListView::Static);
    m_view->setResizeMode(QListView::Adjust);
    layout->addWidget(m_view, 1);
    layout->addLayout(OkCancelRow(this));
    connect(m_view, &QListWidget::itemDoubleClicked, this, &TBrowser::DoubleClicked);
}

void TBrowser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Fill();
}

void TBrowser::Fill()
{
    m_view->clear();
    const std::string folder = CacheFolder("Browser");
    try {
        WriteBrowserPreviews(folder, BrowserThumbnailSource(AdjustmentTarget(m_doc)));
    } catch (const Error& e) {
        ShowError(this, e);
        return;
    }
    QStringList files = QDir(QString::fromStdString(folder)).entryList({"*.bmp", "*.jpg", "*.png"}, QDir::Files);
    std::sort(files.begin(), files.end()); // by name, as the thumbnail list sorts
    for (const QString& f : files) {
        // The item is made before its picture is loaded. A file that fails to load still takes its
        // row, without an icon, so the rows after it keep matching their effects.
        auto* item = new QListWidgetItem(f, m_view);
        try {
            const TBitmap32 t = LoadThumbnail(folder + f.toStdString(), 200, 200);
            item->setIcon(ToIcon(t, QImage::Format_RGB32));
        } catch (const Error&) {
        }
    }
    // Titles replace the file names only when the count fits, since a missing or extra file would
    // put them on the wrong rows.
    if (m_view->count() == kBrowserEffectCount)
        for (int i = 0; i < kBrowserEffectCount; ++i)
            m_view->item(i)->setText(QString::fromLatin1(kBrowserEffects[i].Title));
}

int TBrowser::SelectedIndex() const
{
    // The selection decides, not the focus: the first thumbnail may hold the focus frame
    // without being chosen.
    const QList<QListWidgetItem*> items = m_view->selectedItems();
    return items.isEmpty() ? -1 : m_view->row(items.first());
}

void TBrowser::ApplyIt()
{
    ApplyBrowserEffect(m_doc, SelectedIndex());
}

void TBrowser::accept()
{
    // The snapshot has to come before ApplyIt, while the document is still unchanged.
    RecordEffectUndo(m_doc);
    if (SelectedIndex() >= 0)
        ApplyIt();
    QDialog::accept();
}

void TBrowser::DoubleClicked()
{
    if (SelectedIndex() >= 0)
        ApplyIt();
    // Calls done() directly because the overridden accept() would apply the effect a second time.
    QDialog::done(QDialog::Accepted); // this path records no snapshot
}

} // namespace tessaria
