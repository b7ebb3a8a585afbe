// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the music file given as argument to its end with MusicPlayer, as the program does. Prints
// "finished", or "failed: <message>" and exits with 1. tst_musicplayer copies it elsewhere to see
// where the playback module is looked for.
#include "platform/media/MusicPlayer.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    MusicPlayer player;
    QObject::connect(&player, &MusicPlayer::finished, &app, [] {
        std::printf("finished\n");
        QCoreApplication::exit(0);
    });
    QObject::connect(&player, &MusicPlayer::failed, &app, [](const QString &message) {
        std::printf("failed: %s\n", qPrintable(message));
        QCoreApplication::exit(1);
    });
    // A file that cannot even start has already said so.
    if (!player.play(QString::fromLocal8Bit(argv[1])))
        return 1;
    return app.exec();
}
