// "GIF Properties": the picture's colour count and the choice of 2, 16, 256 or "Auto" colours.
#pragma once
#include "codecs/Picture.h"

#include <QtWidgets/QDialog>

class QLabel;
class QRadioButton;
class QPushButton;

namespace tessaria {

class TGifType : public QDialog {
    Q_OBJECT
public:
    explicit TGifType(QWidget* parent = nullptr);
    // Fills the information line for the picture about to be saved.
    void ShowColorCount(int colors);
    TGifDepth Depth() const;
    QLabel* Info() const { return m_info; }
    QRadioButton* Choice(int i) const { return m_choices[i]; }
    QPushButton* SaveButton() const { return m_save; }

private:
    QLabel* m_info;
    QRadioButton* m_choices[4];
    QPushButton* m_save;
};

} // namespace tessaria
