// "Export to PDF": the page (the collage's own size at the document's resolution, or a paper size
// with the picture fitted inside its margins) and how the picture is stored.
#pragma once
#include "files/Pdf.h"

#include <QtWidgets/QDialog>

class QComboBox;
class QLabel;

namespace tessaria {

class TPdfOptions : public QDialog {
    Q_OBJECT
public:
    explicit TPdfOptions(QWidget* parent = nullptr);
    // Shows the choices for a picture of width x height pixels at `dpi`.
    void ShowFor(int width, int height, int dpi);
    TPdfSettings Settings() const;
    QComboBox* PaperBox() const { return m_paper; }
    QComboBox* StorageBox() const { return m_storage; }
    QLabel* SizeLabel() const { return m_size; }

private:
    void UpdateSize();
    QComboBox* m_paper;
    QComboBox* m_storage;
    QLabel* m_size;
    int m_width = 0, m_height = 0, m_dpi = 300;
};

} // namespace tessaria
