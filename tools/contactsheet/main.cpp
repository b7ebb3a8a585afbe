// SPDX-License-Identifier: GPL-3.0-or-later
// Renders every transition at 0, 25, 50, 75 and 100 % of two photos into one PNG contact sheet.
#include "platform/filters/FilterRegistry.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QTextStream>

namespace {

// Applies the orientation stored in the file's metadata. On failure it overwrites *error and
// returns a null image.
QImage loadPhoto(const QString &path, QString *error)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        *error = QStringLiteral("cannot read %1: %2").arg(path, reader.errorString());
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    // Defaults to the offscreen platform, so the tool runs without a display but still has the
    // fonts QPainter needs for the labels.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Renders every transition at 0, 25, 50, 75 and 100 % of two photos into one PNG."));
    parser.addHelpOption();
    QCommandLineOption widthOption(QStringLiteral("cell-width"),
                                   QStringLiteral("Width of one frame in pixels."),
                                   QStringLiteral("pixels"), QStringLiteral("240"));
    parser.addOption(widthOption);
    parser.addPositionalArgument(QStringLiteral("first"),
                                 QStringLiteral("The first photo (transition input)."));
    parser.addPositionalArgument(QStringLiteral("second"),
                                 QStringLiteral("The second photo (transition target)."));
    parser.addPositionalArgument(QStringLiteral("output"),
                                 QStringLiteral("The contact sheet PNG to write."));
    parser.process(app);
    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    // Wrong usage exits with 2; an unreadable photo or an unwritable sheet exits with 1.
    if (args.size() != 3) {
        err << parser.helpText();
        return 2;
    }
    QString error;
    const QImage first = loadPhoto(args[0], &error);
    const QImage second = loadPhoto(args[1], &error);
    // Both loads share one error string, so when both photos fail only the second message is
    // printed.
    if (first.isNull() || second.isNull()) {
        err << error << '\n';
        return 1;
    }
    // A value that is not a number reads as 0 and becomes 32; 5000 becomes 2000.
    const int cellWidth = std::clamp(parser.value(widthOption).toInt(), 32, 2000);
    // Cells keep the first photo's proportions: 4000x3000 at width 240 gives 180. An extremely
    // wide photo still gets height 1.
    const int cellHeight = std::max(1, cellWidth * first.height() / first.width());
    const QImage input =
        first.scaled(cellWidth, cellHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The second photo is stretched to the same cell size, so both filter inputs always match in
    // size.
    const QImage target =
        second.scaled(cellWidth, cellHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QStringList names = FilterRegistry::names(QStringLiteral("Transition"));
    const int progressSteps[] = {0, 25, 50, 75, 100};
    const int labelWidth = 200, header = 28, gap = 6;
    // One label column, then five cells each preceded by a gap plus a closing gap: at width 240
    // that is 200 + 5 * 246 + 6 = 1436 pixels. Each transition adds one row below the header.
    QImage sheet(labelWidth + 5 * (cellWidth + gap) + gap,
                 header + int(names.size()) * (cellHeight + gap) + gap, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 40));
    QPainter painter(&sheet);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(15);
    painter.setFont(font);
    for (int column = 0; column < 5; ++column) {
        const QRect cell(labelWidth + gap + column * (cellWidth + gap), 0, cellWidth, header);
        painter.drawText(cell, Qt::AlignCenter, QStringLiteral("%1 %").arg(progressSteps[column]));
    }
    for (int row = 0; row < names.size(); ++row) {
        const int top = header + row * (cellHeight + gap);
        painter.drawText(QRect(gap, top, labelWidth - gap, cellHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, names[row]);
        std::unique_ptr<Filter> filter = FilterRegistry::create(names[row]);
        // A name the registry cannot create keeps its label but leaves its row as plain
        // background.
        if (!filter)
            continue;
        filter->setImage(QStringLiteral("Input"), input);
        filter->setImage(QStringLiteral("Target"), target);
        for (int column = 0; column < 5; ++column) {
            // Progress is set in percent (0 to 100), and the output is rendered again for each
            // column.
            filter->setFloat(QStringLiteral("Progress"), float(progressSteps[column]));
            painter.drawImage(QPoint(labelWidth + gap + column * (cellWidth + gap), top),
                              filter->output());
        }
    }
    // The painter must end before the sheet is saved, so that every drawing operation has reached
    // the image.
    painter.end();
    if (!sheet.save(args[2], "PNG")) {
        err << "cannot write " << args[2] << '\n';
        return 1;
    }
    // The count includes any names that were skipped because no filter could be created.
    QTextStream(stdout) << "wrote " << args[2] << " (" << names.size() << " transitions)\n";
    return 0;
}
