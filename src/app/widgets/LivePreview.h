// The live preview of a dialog: a short while after the last change of any of its controls the
// preview runs by itself, typed numbers included, and Enter in a number box previews at once
// instead of pressing the dialog's default button.
#pragma once
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <functional>

class QWidget;

namespace tessaria {

class TLivePreview : public QObject {
public:
    TLivePreview(QWidget* dialog, int delayMs, std::function<void()> preview);
    // Connects every control now under the dialog: spin boxes and text boxes (each typed digit
    // too; Enter there previews at once and is not passed on to the default button), sliders
    // (scroll bars aside), checkable buttons, combo boxes, lists, and colour panels (widgets with
    // a "colour" property). Call once, when the controls are made.
    void Watch();
    // A change was seen: the preview runs after the delay (a running wait starts again).
    void Changed();
    void Stop() { m_timer.stop(); }
    bool Pending() const { return m_timer.isActive(); }
    // Numbers typed but not yet taken become the boxes' values, brought into range as they will
    // be on OK (20 typed where 9 is the most gives 9), without a change report of their own.
    static void TakeTypedNumbers(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Run();
    QWidget* m_dialog;
    std::function<void()> m_preview;
    QTimer m_timer;
};

} // namespace tessaria
