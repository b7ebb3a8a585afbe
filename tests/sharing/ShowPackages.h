// SPDX-License-Identifier: GPL-3.0-or-later
// Packages of a show for the tests that receive one, made in a root folder of their own.
#pragma once

#include "PictureFiles.h"

#include "platform/table/Schemas.h"
#include "platform/table/Table.h"
#include "sharing/package/TransferPackage.h"
#include "slideshows/SlideShowStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

// A file of the show: its name in the maker's folder and its bytes.
struct ShowFile
{
    QString name;
    QByteArray bytes;
};

// Writes the photos and songs into maker, enters them in tables of maker's own and builds the
// package of show from them.
inline TransferPackage::BuildResult
buildShowPackage(const QString &maker, const QString &show, const QList<ShowFile> &photos,
                 const QList<ShowFile> &songs, const QDateTime &when = QDateTime::currentDateTime())
{
    const QDir folder(maker);
    Table pictures(slideShowFields());
    Table music(slideShowMusicFields());
    pictures.setFileName(folder.filePath(QStringLiteral("SlideShow.cds")));
    music.setFileName(folder.filePath(QStringLiteral("SlideShowAud.cds")));
    pictures.CreateDataSet();
    music.CreateDataSet();
    const auto place = [&](const ShowFile &file) {
        const QString path = folder.filePath(file.name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        PictureFiles::write(path, file.bytes);
        return path;
    };
    for (const ShowFile &photo : photos)
        SlideShowStore::writePhoto(pictures, show, place(photo), {}, true, when);
    for (const ShowFile &song : songs)
        SlideShowStore::writeMusic(music, show, place(song), when);
    return TransferPackage::buildPackage(pictures, music, maker, show, QString(), when);
}
