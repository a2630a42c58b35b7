// File dialog filters: the "Desc|*.a;*.b|..." lists of the file commands as Qt name filters.
#pragma once
#include "files/DocumentFiles.h"

#include <QtCore/QStringList>

namespace tessaria {

// "Desc (*.a *.b)" for each entry; a description that already ends with its own patterns in
// brackets is kept as it is.
inline QStringList QtNameFilters(const char* filter)
{
    QStringList out;
    for (const TFilterEntry& e : ParseFilter(filter)) {
        QStringList pats;
        for (const auto& p : e.Patterns)
            pats << QString::fromStdString(p);
        const QString desc = QString::fromStdString(e.Description);
        const QString own = QStringLiteral("(") + pats.join(' ') + QStringLiteral(")");
        out << (desc.endsWith(own) ? desc : desc + QStringLiteral(" ") + own);
    }
    return out;
}

} // namespace tessaria
