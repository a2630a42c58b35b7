// Labels that stay whole in widths a larger desktop font cannot widen.
//
// TTabFitter keeps every tab label of a tab widget whole in a width the widget cannot grow past (a side
// panel of fixed width): when the labels in the widget's font (times `scale`) need more room than
// the widget has, as under a larger desktop font or a scale factor, the tab bar's font steps
// down until they fit, never below 6 points.
#pragma once
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

namespace tessaria {

// Gives `target` the font `font` at `points`, or a quarter point less each time until `fits` says
// the text fits, never below 6 points.
template <class Fits>
void StepFontDown(QWidget* target, QFont font, double points, Fits fits)
{
    for (int step = 0; step < 80; ++step) {
        font.setPointSizeF(points);
        target->setFont(font);
        if (fits() || points <= 6)
            return;
        points -= 0.25;
    }
}

class TTabFitter : public QObject {
public:
    TTabFitter(QTabWidget* tabs, double scale) : QObject(tabs), m_tabs(tabs), m_scale(scale)
    {
        tabs->installEventFilter(this);
        if (tabs->isVisible()) // else on its first show (a hidden panel costs nothing at start-up)
            Fit();
    }

    // Picks the largest font (in steps of a quarter point) whose tabs fit the widget's width.
    void Fit()
    {
        QTabBar* bar = m_tabs->tabBar();
        const QFont font = m_tabs->font();
        const int room = m_tabs->width() - 2;
        StepFontDown(bar, font, font.pointSizeF() > 0 ? font.pointSizeF() * m_scale : 9,
                     [&] { return room <= 0 || bar->count() == 0 || bar->sizeHint().width() <= room; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Show:
            if (watched == m_tabs)
                Fit();
            break;
        default: break;
        }
        return false;
    }

private:
    QTabWidget* m_tabs;
    double m_scale;
};

// Keeps a push button's text whole when its layout gives it less width than the text needs:
// the button's font steps down (a quarter point at a time, never below 6 points) until the text
// and the style's margins fit; with room to spare the button keeps its own font.
class TButtonTextFitter : public QObject {
public:
    explicit TButtonTextFitter(QPushButton* button) : QObject(button), m_button(button)
    {
        button->installEventFilter(this);
    }

    void Fit()
    {
        if (m_fitting)
            return;
        m_fitting = true;
        const QFont font = m_button->parentWidget() ? m_button->parentWidget()->font() : m_button->font();
        StepFontDown(m_button, font, font.pointSizeF() > 0 ? font.pointSizeF() : 9,
                     [&] { return m_button->width() <= 0 || Needed() <= m_button->width(); });
        m_fitting = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_button && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            Fit();
        return false;
    }

private:
    // The width the text needs in the current font inside the button's frame, with a pixel of
    // air each side (not the style's size hint, which adds a minimum width and wide margins).
    int Needed() const
    {
        QStyleOptionButton option;
        option.initFrom(m_button);
        const int frame = m_button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, m_button);
        return m_button->fontMetrics().horizontalAdvance(m_button->text()) + 2 * frame + 2;
    }

    QPushButton* m_button;
    bool m_fitting = false;
};

} // namespace tessaria
