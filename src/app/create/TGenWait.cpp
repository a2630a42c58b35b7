/*
 * Builds an auto collage on the user interface thread while a small progress window keeps the user
 * informed. RunAutoCollage creates the builder, starts it, then alternates between waiting for the
 * next photo and placing it, handling paint events in between. It returns true only when the
 * builder has finished without an error.
 */
#include "create/TGenWait.h"

#include "codecs/Picture.h"
#include "common/Error.h"
#include "widgets/Messages.h"

#include <QtCore/QCoreApplication>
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
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <memory>
#include <thread>

namespace tessaria {

// ---------------------------------------------------------------------------- Please wait
TGenWait::TGenWait(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TGenWait"));
    setWindowTitle(QStringLiteral("Please wait..."));
    // Not modal, since RunAutoCollage shows it and carries on; exec would block the loop that does
    // the work.
    setModal(false);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("Making the collage..."), this));
    m_bar = new QProgressBar(this);
    m_bar->setMinimumWidth(320);
    outer->addWidget(m_bar);
}

// ---------------------------------------------------------------------------- building
bool RunAutoCollage(TDocument& doc, const std::vector<std::string>& files, const TAutoCollageSettings& settings,
                    QWidget* parent, const std::function<void()>& repaint)
{
    const QString title = QStringLiteral("Make Auto Collage");
    auto letRepaint = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    std::unique_ptr<TAutoCollageBuilder> builder;
    try {
        // The clock gives each run a different seed.
        const uint64_t seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        builder = std::make_unique<TAutoCollageBuilder>(doc, files, settings, seed, LoadPicture);
    } catch (const Error& e) {
        QMessageBox::warning(parent, title, QString::fromStdString(e.what()));
        return false;
    }
    if (builder->LeftOut() > 0)
        QMessageBox::information(parent, title,
                                 QStringLiteral("The shape has room for %1 cells only: %2 of the %3 photos get none. "
                                                "A larger canvas, a shape with more white or fewer photos gives "
                                                "every photo a cell.")
                                     .arg(builder->Count())
                                     .arg(builder->LeftOut())
                                     .arg(int(files.size())));
    builder->Start();
    repaint();
    TGenWait wait(parent);
    wait.Bar()->setRange(0, builder->Count() - 1);
    wait.Bar()->setValue(0);
    wait.show();
    letRepaint();
    QString failure;
    try {
        // Polls for the next photo. The short sleep keeps the wait from using a whole processor
        // core, and handling events each round keeps the windows painted; user input is held back
        // throughout.
        while (!builder->AllPlaced()) {
            while (!builder->NextReady()) {
                letRepaint();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            builder->PlaceNext();
            // Capped to the bar's range. With 5 cells the range is 0 to 4, so the values run 1, 2,
            // 3, 4, 4 and the bar is already full while the last photo is awaited.
            wait.Bar()->setValue(std::min(builder->Placed(), builder->Count() - 1));
            repaint();
            letRepaint();
        }
        wait.hide();
        builder->Finish([&] {
            repaint();
            letRepaint();
        });
    } catch (const Error& e) {
        failure = QString::fromStdString(e.what());
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("There is not enough memory to load the photos.");
    }
    // Needed when an exception skipped the hide above; the progress window must be gone before the
    // error is shown.
    wait.hide();
    repaint();
    if (!failure.isEmpty()) {
        ShowError(parent, failure, title);
        return false;
    }
    return true;
}


} // namespace tessaria
