// The button row most dialogs end with: "OK" (default) and a cancel button, right-aligned.
#pragma once
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

namespace tessaria {

// `okText`/`cancelText` as the dialog names them; `leading` goes at the left (may be null).
inline QHBoxLayout* OkCancelRow(QDialog* dialog, const QString& cancelText = QStringLiteral("Cancel"),
                                QWidget* leading = nullptr, const QString& okText = QStringLiteral("OK"))
{
    auto* row = new QHBoxLayout;
    if (leading)
        row->addWidget(leading);
    row->addStretch();
    auto* ok = new QPushButton(okText, dialog);
    ok->setDefault(true);
    auto* cancel = new QPushButton(cancelText, dialog);
    row->addWidget(ok);
    row->addWidget(cancel);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

} // namespace tessaria
