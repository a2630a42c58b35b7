// "Keep faces in view", remembered between sessions for the auto collage and for the templates.
#pragma once
#include "create/Faces.h"
#include "widgets/AppFolder.h"

#include <QtCore/QSettings>
#include <QtCore/QString>

namespace tessaria {

inline constexpr const char* kAutoCollageFacesKey = "Faces/AutoCollage";
inline constexpr const char* kTemplateFacesKey = "Faces/Templates";

inline bool RememberedKeepFaces(const char* key)
{
    const QSettings settings(QString::fromStdString(SettingsFolder() + "Tessaria.ini"), QSettings::IniFormat);
    return settings.value(QString::fromLatin1(key), false).toBool();
}

inline void RememberKeepFaces(const char* key, bool on)
{
    QSettings settings(QString::fromStdString(SettingsFolder() + "Tessaria.ini"), QSettings::IniFormat);
    settings.setValue(QString::fromLatin1(key), on);
}

} // namespace tessaria
