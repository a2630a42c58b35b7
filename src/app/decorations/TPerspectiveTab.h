// A side-panel tab that bends the selected layer into one of a few fixed shapes: the shapes'
// thumbnails, a button that applies the chosen one and a box that rounds its corners too.
#pragma once
#include <QtWidgets/QWidget>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace tessaria {

class TPerspectiveTab : public QWidget {
    Q_OBJECT
public:
    // `gallery`: the window's list of shape thumbnails (the window fills it), shown in the tab.
    explicit TPerspectiveTab(QListWidget* gallery, QWidget* parent = nullptr);
    QPushButton* ApplyButton() const { return m_apply; }
    QCheckBox* RoundCorners() const { return m_round; }

signals:
    void ApplyRequested(bool roundCorners);

private:
    QPushButton* m_apply;
    QCheckBox* m_round;
};

} // namespace tessaria
