// The Atmosphere tab of the side panel's "Collage Properties": the picture the effect goes onto
// (the background or the selected layer), the gallery of effects, Apply and Undo.
#pragma once
#include <QtWidgets/QWidget>

class QComboBox;
class QListWidget;

namespace tessaria {

class TAtmosphereTab : public QWidget {
    Q_OBJECT
public:
    // `gallery`: the window's gallery of effect thumbnails, placed in the tab.
    explicit TAtmosphereTab(QListWidget* gallery, QWidget* parent = nullptr);
    QComboBox* Target() const { return m_target; } // 0 Background, 1 Selected Layer

signals:
    void ApplyRequested(int position); // the gallery's chosen thumbnail, -1 for none
    void UndoRequested();

private:
    QComboBox* m_target;
};

} // namespace tessaria
