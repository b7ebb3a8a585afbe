// SPDX-License-Identifier: GPL-3.0-or-later
// The style files: one per style entry, each a valid application style sheet of its own that
// keeps text legible and gives the program's panels their look.
#include "PixelContrast.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const char *const kEntries[] = {
    "Air",
    "Amakrits",
    "AquaGraphite",
    "Blend",
    "Dark",
    "BlackLarge",
    "BlueLarge",
    "GreenLarge",
    "GoldenGraphite",
    "Copper",
    "MaterialOxfordBlue",
    "Light",
    "BeigeGreen",
    "MaterialOxfordBlueSE",
    "Win10ModernGreen",
    "RubyGraphite",
    "GrayGraphite",
    "CoralCrystal",
    "CoralDark",
    "EmeraldCrystal",
    "EmeraldDark",
    "Diamond",
    "Jet",
    "Radiant",
    "Sterling",
    "Vapor",
    "Transparent",
    "Blue",
    "Gray",
    "Green",
    "Purple",
    "Modern",
    "Calypso",
    "PuertoRico",
    "Stellar",
    "WedgewoodLight",
};

// Builds the path of an entry's sheet as the entry name plus ".Style" inside the directory given
// by CORVANO_STYLES_DIR, so "Dark" maps to Dark.Style there.
QString stylePath(const QString &entry)
{
    return QDir(QStringLiteral(CORVANO_STYLES_DIR)).filePath(entry + QStringLiteral(".Style"));
}

// Returns an empty string when the file cannot be opened, so callers treat an empty result as a
// missing or unreadable sheet.
QString readStyle(const QString &entry)
{
    QFile file(stylePath(entry));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Gives every data-driven test one row per entry in kEntries, each row named after its entry.
void addEntryRows()
{
    QTest::addColumn<QString>("entry");
    for (const char *entry : kEntries)
        QTest::newRow(entry) << QString::fromLatin1(entry);
}

// Where a widget draws its text, in device pixels of a grab of its window.
QRect textArea(QWidget *widget)
{
    // The default area is the widget's own rectangle inset by 6 pixels left and right and 4 top
    // and bottom; a 200×30 widget yields (6,4) 188×22.
    QRect area = widget->rect().adjusted(6, 4, -6, -4);
    // A list's text is its first item, whose rectangle is in viewport coordinates and so is
    // shifted by the viewport's position; a tab bar's text is the tab whose index textIsLegible
    // stored in "sampleTab".
    if (auto *list = qobject_cast<QListWidget *>(widget))
        area = list->visualItemRect(list->item(0)).translated(list->viewport()->pos());
    else if (auto *tabs = qobject_cast<QTabBar *>(widget))
        area = tabs->tabRect(widget->property("sampleTab").toInt()).adjusted(4, 4, -4, -4);
    // Moves the area into window coordinates, because the caller grabs the whole window rather
    // than the widget.
    area.translate(widget->mapTo(widget->window(), QPoint(0, 0)));
    // Scales to device pixels so the area matches the grabbed image; at ratio 2, (10,20) 100×30
    // becomes (20,40) 200×60.
    const qreal ratio = widget->devicePixelRatioF();
    return QRect(area.topLeft() * ratio, area.size() * ratio);
}

} // namespace

class TestStyles : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function and every data row, so no sheet carries over from one entry
    // to the next.
    void cleanup() { qApp->setStyleSheet(QString()); }

    void everyEntryHasFile_data() { addEntryRows(); }
    void everyEntryHasFile();
    void brokenSheetIsNoticed();
    void parsesAsStyleSheet_data() { addEntryRows(); }
    void parsesAsStyleSheet();
    void noTwoStylesAlike();
    void panelsTakeTheirOwnLook_data() { addEntryRows(); }
    void panelsTakeTheirOwnLook();
    void largeStylesUseLargerText_data() { addEntryRows(); }
    void largeStylesUseLargerText();
    void textIsLegible_data();
    void textIsLegible();

private:
    void applyStyle(const QString &entry);
};

void TestStyles::applyStyle(const QString &entry)
{
    const QString sheet = readStyle(entry);
    QVERIFY2(!sheet.isEmpty(), qPrintable(stylePath(entry)));
    qApp->setStyleSheet(sheet);
}

void TestStyles::everyEntryHasFile()
{
    QFETCH(QString, entry);
    QVERIFY2(QFile::exists(stylePath(entry)), qPrintable(stylePath(entry)));
    QVERIFY(!readStyle(entry).trimmed().isEmpty());
}

void TestStyles::brokenSheetIsNoticed()
{
    // Guards the parse check below: Qt reports a sheet it cannot read only when it is used.
    QTest::ignoreMessage(QtWarningMsg, "Could not parse application stylesheet");
    // The missing closing brace makes the sheet unparsable; if the expected warning never appears,
    // QtTest fails this test, which shows that the parse check can see such a warning at all.
    qApp->setStyleSheet(QStringLiteral("QWidget { color: red"));
    QLabel label(QStringLiteral("x"));
    // Polishing is the moment Qt actually parses the application sheet and emits the warning.
    label.ensurePolished();
}

void TestStyles::parsesAsStyleSheet()
{
    QFETCH(QString, entry);
    // Any warning mentioning "stylesheet" or "style sheet" in any case fails the current row, so a
    // sheet that Qt cannot parse fails here.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("stylesheet|style sheet"),
                                            QRegularExpression::CaseInsensitiveOption));
    applyStyle(entry);
    QLabel label(QStringLiteral("x"));
    label.ensurePolished();
}

// Hashes each sheet with its spaces removed, so two sheets that differ only in spacing still count
// as the same style.
void TestStyles::noTwoStylesAlike()
{
    QSet<QByteArray> seen;
    for (const char *entry : kEntries) {
        const QByteArray hash = QCryptographicHash::hash(
            readStyle(QString::fromLatin1(entry)).remove(QLatin1Char(' ')).toUtf8(),
            QCryptographicHash::Sha256);
        QVERIFY2(!seen.contains(hash), entry);
        seen.insert(hash);
    }
    // Also fails if kEntries itself names one entry twice, since the second file would give a hash
    // already seen.
    QCOMPARE(seen.size(), int(std::size(kEntries)));
}

void TestStyles::panelsTakeTheirOwnLook()
{
    QFETCH(QString, entry);
    applyStyle(entry);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *plain = new QFrame;
    auto *panel = new QFrame;
    // A sheet can select this frame by the property value through an attribute selector, while the
    // plain frame has no such property.
    panel->setProperty("styleLookup", QStringLiteral("panelstyle"));
    layout->addWidget(plain);
    layout->addWidget(panel);
    window.resize(200, 200);
    // The window is never shown; grab renders it off screen.
    const QImage image = window.grab().toImage();
    const qreal ratio = window.devicePixelRatioF();
    // Child geometry is in logical window coordinates, so it is scaled by the ratio to index
    // pixels of the grab.
    const QPoint plainCentre = plain->geometry().center() * ratio;
    const QPoint panelCentre = panel->geometry().center() * ratio;
    QVERIFY(image.pixel(plainCentre) != image.pixel(panelCentre));
}

void TestStyles::largeStylesUseLargerText()
{
    QFETCH(QString, entry);
    applyStyle(entry);
    QPushButton button(QStringLiteral("Run"));
    button.ensurePolished();
    const qreal points = button.font().pointSizeF();
    // Sheets whose entry ends in "Large" must give at least 12 points, all others from 8 up to but
    // not including 12; 11.5 passes for "Dark" but fails for "BlueLarge".
    if (entry.endsWith(QLatin1String("Large")))
        QVERIFY2(points >= 12, qPrintable(QString::number(points)));
    else
        QVERIFY2(points >= 8 && points < 12, qPrintable(QString::number(points)));
}

// Builds 36 entries times 6 widget kinds, 216 rows, named like "Air QTabBar selected".
void TestStyles::textIsLegible_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("widget");
    for (const char *entry : kEntries) {
        for (const char *widget :
             {"QLineEdit", "QPushButton", "QListWidget", "QTabBar", "QTabBar selected", "QLabel"}) {
            QTest::addRow("%s %s", entry, widget)
                << QString::fromLatin1(entry) << QString::fromLatin1(widget);
        }
    }
}

void TestStyles::textIsLegible()
{
    QFETCH(QString, entry);
    QFETCH(QString, widget);
    applyStyle(entry);
    const QString sample = QStringLiteral("Mimmy Wax HIL");
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    std::unique_ptr<QWidget> owned;
    QWidget *target = nullptr;
    if (widget == QLatin1String("QLineEdit")) {
        target = new QLineEdit(sample);
    } else if (widget == QLatin1String("QPushButton")) {
        target = new QPushButton(sample);
    } else if (widget == QLatin1String("QLabel")) {
        target = new QLabel(sample);
    } else if (widget == QLatin1String("QListWidget")) {
        auto *list = new QListWidget;
        list->addItems({sample, sample});
        target = list;
    } else {
        auto *tabs = new QTabBar;
        tabs->addTab(sample);
        tabs->addTab(sample);
        // The first tab added to an empty bar becomes current, so "selected" samples tab 0 and the
        // plain row samples tab 1.
        tabs->setProperty("sampleTab", widget.endsWith(QLatin1String("selected")) ? 0 : 1);
        target = tabs;
    }
    layout->addWidget(target);
    // Leaves 80 pixels beyond the widget's preferred height.
    window.resize(360, target->sizeHint().height() + 80);
    window.show();
    // The window must be exposed before grabbing, otherwise the rows check an image of a window
    // never shown.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window is grabbed whole so that transparent widgets show what lies beneath them.
    const QImage image = window.grab().toImage();
    const double contrast = PixelContrast::ofDrawing(image, textArea(target));
    // Each row passes only when the measured contrast is at least 3.0; the failure message prints
    // the measured value.
    QVERIFY2(contrast >= 3.0, qPrintable(QString::number(contrast)));
}

QTEST_MAIN(TestStyles)
#include "tst_styles.moc"
