// File dialog filters: the "Desc|*.a;*.b|..." lists of the file commands as Qt name filters.
#pragma once
#include "files/DocumentFiles.h"

#include <QtCore/QStringList>

namespace tessaria {

// "Desc (*.a *.b)" for each entry: a description that already ends with patterns in brackets
// ("JPEG Image File (*.jpg)") has them replaced by the entry's own, so they show once.
inline QStringList QtNameFilters(const char* filter)
{
    QStringList out;
    for (const TFilterEntry& e : ParseFilter(filter)) {
        QStringList pats;
        for (const auto& p : e.Patterns)
            pats << QString::fromStdString(p);
        QString desc = QString::fromStdString(e.Description);
        const qsizetype open = desc.lastIndexOf(QStringLiteral(" (*"));
        if (open >= 0 && desc.endsWith(QLatin1Char(')')))
            desc.truncate(open);
        out << desc + QStringLiteral(" (") + pats.join(' ') + QStringLiteral(")");
    }
    return out;
}

// Every picture type the program reads, for the dialogs that choose photos.
inline QStringList PhotoNameFilters();

// The filters with every further type the picture loader reads added to "All supported formats"
// (the first entry) and listed at the end.
inline QStringList WithLoaderTypes(QStringList filters)
{
    static const char* const extra[][2] = {{"TIFF Image", "*.tif *.tiff"},
                                           {"WebP Image", "*.webp"},
                                           {"HEIF Image", "*.heic *.heif"},
                                           {"AVIF Image", "*.avif"}};
    for (const auto& e : extra) {
        const QString pats = QString::fromLatin1(e[1]);
        if (!filters.isEmpty() && filters[0].endsWith(')'))
            filters[0].insert(filters[0].size() - 1, QLatin1Char(' ') + pats);
        filters << QString::fromLatin1(e[0]) + QStringLiteral(" (") + pats + QLatin1Char(')');
    }
    return filters;
}

inline QStringList PhotoNameFilters() { return WithLoaderTypes(QtNameFilters(kPictureFilter)); }

} // namespace tessaria
