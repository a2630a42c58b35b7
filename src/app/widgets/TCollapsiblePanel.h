// A side-panel section: a 20-pixel header strip in the shadow colour with white text and,
// optionally, "Minimize" and "Maximize" buttons that fold the section to its header.
#pragma once
#include <QtWidgets/QFrame>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tessaria {

class TCollapsiblePanel : public QFrame {
    Q_OBJECT
public:
    // `height` is the designed height; `maximizedHeight` what "Maximize" restores (0: no buttons).
    TCollapsiblePanel(const QString& title, int height, int maximizedHeight, QWidget* parent = nullptr);
    QWidget* Body() const { return m_body; }
    QVBoxLayout* BodyLayout() const { return m_bodyLayout; }
    void Minimize();
    void Maximize();
    bool IsMinimized() const { return m_minimized; }
    QToolButton* MinimizeButton() const { return m_min; }
    QToolButton* MaximizeButton() const { return m_max; }

    QWidget* Header() const { return m_header; }
    QLabel* Caption() const { return m_caption; }

    static constexpr int kHeaderHeight = 20;

protected:
    void changeEvent(QEvent* event) override;
    static constexpr int kMinimizedHeight = 21;

private:
    void ApplyHeaderColours();
    QWidget* m_header = nullptr;
    QLabel* m_caption = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QToolButton* m_min = nullptr;
    QToolButton* m_max = nullptr;
    int m_maximizedHeight;
    bool m_minimized = false;
};

} // namespace tessaria
