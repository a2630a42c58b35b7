/*
 * Runs a dialog's preview callback once its controls have been quiet for the given delay. Watch
 * ties the controls' signals and events to Changed, which restarts a single-shot timer; the
 * timeout calls Run, which takes in typed numbers before it calls the callback. Enter in a watched
 * box skips the wait and calls Run directly. While the dialog is hidden, neither Changed nor Run
 * does anything.
 */
#include "widgets/LivePreview.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>

namespace tessaria {

TLivePreview::TLivePreview(QWidget* dialog, int delayMs, std::function<void()> preview)
    : QObject(dialog), m_dialog(dialog), m_preview(std::move(preview))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &TLivePreview::Run);
}

void TLivePreview::Changed()
{
    // Values set before the dialog shows start no preview. Starting a running timer begins its
    // wait anew: with a 300 ms delay, changes at 0 and 200 ms give one run at 500 ms.
    if (m_dialog->isVisible())
        m_timer.start();
}

void TLivePreview::Watch()
{
    const auto changed = [this] { Changed(); };
    for (auto* w : m_dialog->findChildren<QAbstractSpinBox*>()) {
        // The abstract base has no valueChanged signal, so the concrete type must be found first.
        if (auto* s = qobject_cast<QSpinBox*>(w))
            connect(s, &QSpinBox::valueChanged, this, changed);
        else if (auto* d = qobject_cast<QDoubleSpinBox*>(w))
            connect(d, &QDoubleSpinBox::valueChanged, this, changed);
        // Typed digits: a box that takes its value only when the typing ends still previews.
        if (auto* edit = w->findChild<QLineEdit*>())
            connect(edit, &QLineEdit::textEdited, this, changed);
        w->installEventFilter(this);
    }
    // Other text boxes (an angle typed beside its gauge) preview as they are typed into too.
    for (auto* e : m_dialog->findChildren<QLineEdit*>()) {
        // Spin boxes' inner edits are connected above, and combo boxes report through their index
        // below.
        if (qobject_cast<QAbstractSpinBox*>(e->parentWidget()) || qobject_cast<QComboBox*>(e->parentWidget()))
            continue;
        connect(e, &QLineEdit::textEdited, this, changed);
        e->installEventFilter(this);
    }
    // A scroll bar is a QAbstractSlider too, but scrolling changes no setting.
    for (auto* s : m_dialog->findChildren<QAbstractSlider*>())
        if (!qobject_cast<QScrollBar*>(s))
            connect(s, &QAbstractSlider::valueChanged, this, changed);
    for (auto* b : m_dialog->findChildren<QAbstractButton*>())
        if (b->isCheckable())
            connect(b, &QAbstractButton::toggled, this, changed);
    for (auto* c : m_dialog->findChildren<QComboBox*>())
        connect(c, &QComboBox::currentIndexChanged, this, changed);
    for (auto* l : m_dialog->findChildren<QListWidget*>())
        connect(l, &QListWidget::currentRowChanged, this, changed);
    // A dynamic property has no change signal, so the event filter watches it; the property must
    // already be set when Watch runs.
    for (auto* w : m_dialog->findChildren<QWidget*>())
        if (w->property("colour").isValid())
            w->installEventFilter(this);
}

bool TLivePreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "colour") {
        Changed();
    } else if (event->type() == QEvent::KeyPress &&
               (qobject_cast<QAbstractSpinBox*>(watched) || qobject_cast<QLineEdit*>(watched))) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Otherwise a wait still running would preview the same values a second time.
            m_timer.stop();
            Run(); // Enter shows the number typed; OK stays the user's to press
            // Consuming the key keeps it from reaching the dialog's default button.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TLivePreview::TakeTypedNumbers(QWidget* root)
{
    for (auto* box : root->findChildren<QAbstractSpinBox*>()) {
        QLineEdit* edit = box->findChild<QLineEdit*>();
        if (!edit)
            continue;
        QString text = edit->text();
        int pos = 0;
        if (box->validate(text, pos) != QValidator::Acceptable)
            box->fixup(text);
        // Without the blocker, a value taken here would emit valueChanged, reach Changed and start
        // another wait from within Run. The line edit needs none, since setText does not emit
        // textEdited.
        const QSignalBlocker quiet(box);
        if (text != edit->text())
            edit->setText(text);
        box->interpretText();
    }
}

void TLivePreview::Run()
{
    // The dialog may have been hidden while the timer was waiting.
    if (!m_dialog->isVisible())
        return;
    TakeTypedNumbers(m_dialog);
    m_preview();
}

} // namespace tessaria
