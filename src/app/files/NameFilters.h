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
    for (const TPictureType& t : FurtherPictureTypes()) {
        QStringList patterns;
        for (const std::string& e : t.Extensions)
            patterns << QStringLiteral("*.") + QString::fromStdString(e);
        const QString pats = patterns.join(QLatin1Char(' '));
        if (!filters.isEmpty() && filters[0].endsWith(')'))
            filters[0].insert(filters[0].size() - 1, QLatin1Char(' ') + pats);
        filters << QString::fromLatin1(t.Description) + QStringLiteral(" (") + pats + QLatin1Char(')');
    }
    return filters;
}

// Every photo file pattern ("*.jpg", ...), for folder listings.
inline QStringList PhotoPatterns()
{
    QStringList patterns;
    for (const std::string& e : PhotoExtensions())
        patterns << QStringLiteral("*") + QString::fromStdString(e);
    return patterns;
}

inline QStringList PhotoNameFilters() { return WithLoaderTypes(QtNameFilters(kPictureFilter)); }

} // namespace tessaria
