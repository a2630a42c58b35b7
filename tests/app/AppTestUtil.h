// Helpers of the app tests: a temporary AppFolder for each test.
#pragma once
#include "shell/AppFolder.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace tessaria::test {

class AppFolderFixture {
public:
    AppFolderFixture() { SetAppFolder(dir.path().toStdString()); }
    std::string Path(const char* name) const { return (dir.path() + '/' + name).toStdString(); }
    void Write(const char* name, const QByteArray& bytes) const
    {
        QFile f(QString::fromStdString(Path(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    QByteArray Read(const char* name) const
    {
        QFile f(QString::fromStdString(Path(name)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }
    QTemporaryDir dir;
};

} // namespace tessaria::test
