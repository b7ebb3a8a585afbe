// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a big photo table, its names marked with the generation given as third argument, to the
// named file once, then waits to be killed. Prints "ready" once the table is built, and
// "saving <n>" before and "saved <n>" after the save. One save per run keeps what the killer
// finds to the old generation or this one, however late the kill comes.
#include "platform/table/Schemas.h"
#include "platform/table/Table.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int records = QByteArray(argv[2]).toInt();
    const int generation = QByteArray(argv[3]).toInt();

    Table t(slideShowFields());
    t.CreateDataSet();
    for (int i = 0; i < records; ++i) {
        t.Append();
        t.setField("FilePath", QStringLiteral("/home/user/Pictures/holiday/photo-%1.jpg")
                                   .arg(i, 6, 10, QLatin1Char('0')));
        t.setField("TranTime", i);
        t.Post();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const QString name = QStringLiteral("generation %1").arg(generation);
    for (t.First(); !t.Eof(); t.Next()) {
        t.Edit();
        t.setField("SLSName", name);
        t.Post();
    }
    std::printf("saving %d\n", generation);
    std::fflush(stdout);
    t.SaveToFile(file);
    std::printf("saved %d\n", generation);
    std::fflush(stdout);
    for (;;)
        pause();
}
