// The print preview: the flattened collage on the page, with printer, orientation, placement
// and margins to choose, then printing (also to a PDF file on a machine without printers).
#pragma once
#include <QtCore/QSizeF>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>

class QComboBox;
class QLabel;
class QDoubleSpinBox;
class QPrinter;
class QPrintPreviewWidget;

namespace tessaria {

class TPrintPreview : public QDialog {
    Q_OBJECT
public:
    enum class Placement { FitToPage = 0, ActualSize = 1, FillPage = 2 };
    TPrintPreview(QPrinter& printer, QWidget* parent = nullptr);

    // Shows the dialog for a picture; returns when it closes.
    int Run(const QImage& picture);
    // Prints a picture on one page of `printer` as the options say.
    static void PrintPicture(QPrinter& printer, const QImage& picture, Placement placement, double marginMm);
    // Where the picture lands inside the printable page (printer device units).
    static QRectF PlacePicture(const QRectF& page, QSize picture, double printerDpiX, double printerDpiY,
                               Placement placement);

    QComboBox* PlacementBox() const { return m_placement; }
    QComboBox* OrientationBox() const { return m_orientation; }
    QLabel* PrintedSizeLabel() const { return m_size; }
    // "Printed 25.4 × 19.1 cm (10.0 × 7.5 in) at 300 dpi": a picture of `pixels` printed
    // `inches` large.
    // "Printed W x H cm (W x H in) at N dpi", and a warning below kLowPrintDpi.
    static QString PrintedSizeText(QSize pixels, QSizeF inches);
    static constexpr int kLowPrintDpi = 150;
    QDoubleSpinBox* Margins() const { return m_margins; }
    // Prints with the current options to the printer as set up now.
    void PrintNow();

private slots:
    // The preview's page, as printing would make it.
    void PaintPreview(QPrinter* printer);

public:

private:
    void ApplyPageLayout();
    QPrinter& m_printer;
    QImage m_picture;
    QPrintPreviewWidget* m_preview;
    QComboBox* m_placement;
    QComboBox* m_orientation;
    QLabel* m_size;
    void ShowPrintedSize();
    QDoubleSpinBox* m_margins;
};

} // namespace tessaria
