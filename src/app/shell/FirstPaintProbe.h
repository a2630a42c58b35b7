// The start-up probe: with TESSARIA_STARTUP_PROBE set to the moment the program was started
// (CLOCK_MONOTONIC, in nanoseconds), the first paint of any window prints the time since then
// ("first paint N ms") and quits. The benchmarks time start to visible window this way, for
// Tessaria and for a bare Qt window alike. Header-only, so the bare window needs nothing else.
#pragma once
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tessaria {

class TFirstPaintProbe : public QObject {
public:
    // Watches the whole application when the probe is asked for; does nothing otherwise.
    void InstallIfAsked(QCoreApplication& app)
    {
        if (std::getenv("TESSARIA_STARTUP_PROBE"))
            app.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            const char* started = std::getenv("TESSARIA_STARTUP_PROBE");
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const double start = started ? std::atof(started) : 0;
            if (start > 0)
                std::printf("first paint %.3f ms\n", (double(now.tv_sec) * 1e9 + double(now.tv_nsec) - start) / 1e6);
            std::fflush(stdout);
            QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace tessaria
