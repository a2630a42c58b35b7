// "Effects Browser": nine previews of the target, written to the Browser folder and shown from
// there; the chosen one is applied on OK (with an undo snapshot) or on a double click (without).
#pragma once
#include "document/Document.h"

#include <QtWidgets/QDialog>

class QListWidget;

namespace tessaria {

class TBrowser : public QDialog {
    Q_OBJECT
public:
    TBrowser(TDocument& doc, QWidget* parent = nullptr);
    QListWidget* View() const { return m_view; }
    // The selected thumbnail's position in the list, -1 when none is selected.
    int SelectedIndex() const;
    // Applies the selected thumbnail's effect; nothing without a selection.
    void ApplyIt();
    void accept() override; // "OK"
    void DoubleClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fill();
    TDocument& m_doc;
    QListWidget* m_view;
};

} // namespace tessaria
