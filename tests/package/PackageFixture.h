// SPDX-License-Identifier: GPL-3.0-or-later
// Slide show tables in a test root, real photo files, and the outside zip tools.
#pragma once

#include "PictureFiles.h"
#include "TestRoot.h"
#include "platform/table/Schemas.h"
#include "platform/table/Table.h"
#include "platform/table/TextRoutines.h"
#include "slideshows/SlideShowStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

// The two slide show tables of one root folder, as the main window keeps them.
struct ShowTables
{
    explicit ShowTables(const QString &root)
        : photos(slideShowFields()), music(slideShowMusicFields())
    {
        photos.setFileName(QDir(root).filePath(QStringLiteral("SlideShow.cds")));
        music.setFileName(QDir(root).filePath(QStringLiteral("SlideShowAud.cds")));
        photos.CreateDataSet();
        music.CreateDataSet();
        photos.onNewRecord = [](Table &t) {
            t.setField(QStringLiteral("DateCreated"), FlopDate(QDateTime::currentDateTime()));
        };
    }
    int count(Table &t, const QString &show)
    {
        int n = 0;
        const QString filter = t.Filter();
        t.setFilter(QString());
        for (t.First(); !t.Eof(); t.Next())
            n += t.field(QStringLiteral("SLSName")).toString() == show;
        t.setFilter(filter);
        return n;
    }
    Table photos;
    Table music;
};

inline QByteArray writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return bytes;
}

// A JPEG whose grain makes every file different and keeps deflate from shrinking it.
inline QByteArray noisyJpeg(int seed, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    quint32 s = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            s = s * 1664525u + 1013904223u;
            image.setPixel(x, y, qRgb(int(s >> 24), int(s >> 16) & 255, int(s >> 8) & 255));
        }
    return PictureFiles::encode(image, "JPG");
}

// Runs Debian's Python (it has zipfile; any other python3 may not) with a script and arguments;
// returns its standard output, failing the test when it fails.
inline QByteArray runPython(const QString &script, const QStringList &args = {})
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("python failed: %s", p.readAllStandardError().constData());
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray("python failed");
}

inline int runTool(const QString &program, const QStringList &args, const QString &folder = {},
                   QByteArray *output = nullptr)
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return -1;
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Everything under a folder, relative, sorted: what a step left behind.
inline QStringList treeOf(const QString &folder)
{
    QStringList names;
    QDir dir(folder);
    const auto list = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &info : list) {
        names << info.fileName();
        if (info.isDir() && !info.isSymLink())
            for (const QString &sub : treeOf(info.filePath()))
                names << info.fileName() + QLatin1Char('/') + sub;
    }
    return names;
}
