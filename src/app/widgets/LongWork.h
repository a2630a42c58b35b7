// Feedback for work a user waits for: the busy cursor, and work run beside the window with a
// progress dialog naming it when it lasts over a second (the window keeps repainting).
#pragma once
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QProgressDialog>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace tessaria {

class TBusyCursor {
public:
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Runs `work` on another thread and waits for it, repainting (user input waits); after a second
// a progress dialog shows `label`. Rethrows what `work` throws. `work` must not touch widgets.
inline void RunWithProgress(QWidget* parent, const QString& label, const std::function<void()>& work)
{
    const TBusyCursor busy;
    std::future<void> done = std::async(std::launch::async, work);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> dialog;
    while (done.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready) {
        if (!dialog && clock.elapsed() > 1000) {
            dialog = std::make_unique<QProgressDialog>(label, QString(), 0, 0, parent);
            dialog->setWindowTitle(QStringLiteral("Tessaria"));
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setMinimumDuration(0);
            dialog->show();
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    done.get();
}

} // namespace tessaria
