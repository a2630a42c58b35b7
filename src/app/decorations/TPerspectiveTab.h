// The Perspective tab of the side panel's "Collage Properties": the gallery of ready
// distortions, "Apply effect" and "Round corners".
#pragma once
#include <QtWidgets/QWidget>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace tessaria {

class TPerspectiveTab : public QWidget {
    Q_OBJECT
public:
    // `gallery`: the window's gallery of distortion thumbnails, placed in the tab.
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
