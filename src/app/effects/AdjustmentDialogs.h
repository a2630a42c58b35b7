// "Brightness and Contrast" and "Color Balance": sliders applied live over a backup of the
// target, taken at every activation and put back when the dialog does not end with OK.
#pragma once
#include "document/Document.h"

#include <QtWidgets/QDialog>

class QRadioButton;
class QSlider;

namespace tessaria {

class TBrid : public QDialog {
    Q_OBJECT
public:
    TBrid(TDocument& doc, QWidget* parent = nullptr);
    QSlider* Brightness() const { return m_brightness; }
    QSlider* Contrast() const { return m_contrast; }
    // What a mouse release over a slider does.
    void BrightnessReleased();
    void ContrastReleased();
    void Reset();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    TDocument& m_doc;
    TBitmap32 m_toneBackup;
    QSlider* m_brightness;
    QSlider* m_contrast;
};

class TGamma : public QDialog {
    Q_OBJECT
public:
    TGamma(TDocument& doc, QWidget* parent = nullptr);
    QSlider* Slider(int i) const { return m_bars[i]; }
    QRadioButton* HighSpeed() const { return m_speed; }
    QRadioButton* HighQuality() const { return m_quality; }
    void SetBalance();
    void Reset();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    TDocument& m_doc;
    TBitmap32 m_balanceBackup;
    QSlider* m_bars[3];
    QRadioButton* m_speed;
    QRadioButton* m_quality;
};

} // namespace tessaria
