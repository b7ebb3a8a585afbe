// SPDX-License-Identifier: GPL-3.0-or-later
// A long status message is shown whole at the window's designed width.
#include "AppFixture.h"
#include "ScriptedDialogs.h"
#include "TestRoot.h"

#include <QDir>
#include <QImage>

class TestStatusLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Opening more photos than a show plays says how many were left out; the line wraps
    // rather than cutting off that half.
    void longMessageWraps()
    {
        TestRoot root;
        ScriptedDialogs dialogs;
        RunningApp app;
        TCorvanoPro1 *main = app.start();
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::gray);
        const QString photo = root.file("p.png");
        QVERIFY(image.save(photo));
        dialogs.openAnswers.enqueue(QStringList(295, photo));
        QTest::mouseClick(main->TVOpnBtn, Qt::LeftButton);
        const QString expected =
            "A slide show plays at most 293 photos and 293 music files: 2 photo(s) and 0 music "
            "file(s) were left out of the playlist.";
        QCOMPARE(main->Label7->text(), expected);
        QCOMPARE(main->width(), 494);

        QLabel *line = main->Label7;
        // More than one line's worth at this width, so the check below means something.
        QVERIFY(line->fontMetrics().horizontalAdvance(expected) > line->contentsRect().width());
        QTRY_VERIFY2(line->fontMetrics()
                             .boundingRect(QRect(0, 0, line->contentsRect().width(), 10000),
                                           Qt::TextWordWrap, expected)
                             .height() <= line->contentsRect().height(),
                     qPrintable(QStringLiteral("%1 px high").arg(line->contentsRect().height())));
        QVERIFY(line->visibleRegion().boundingRect().height() >= line->contentsRect().height());
    }
};

CORVANO_TEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
