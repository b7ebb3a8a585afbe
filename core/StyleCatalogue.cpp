// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/StyleCatalogue.h"

#include <QFile>
#include <QStringDecoder>
#include <QWidget>

#include <array>

namespace {

struct StyleEntry
{
    // The entry's name, whose file is the name followed by ".Style".
    const char *name;
    // The list text colour as ARGB.
    QRgb listText;
};

// List order matters, because listTextColor and indexOfFile work by position in this array.
constexpr std::array<StyleEntry, 36> kStyles{{
    {"Air", 0xFFFFFFFF},
    {"Amakrits", 0xFFFFFFFF},
    {"AquaGraphite", 0xFF0000FF},
    {"Blend", 0xFF000000},
    {"Dark", 0xFF000000},
    {"BlackLarge", 0xFF000000},
    {"BlueLarge", 0xFF000000},
    {"GreenLarge", 0xFF000000},
    {"GoldenGraphite", 0xFF000000},
    {"Copper", 0xFF000000},
    {"MaterialOxfordBlue", 0xFF000000},
    {"Light", 0xFF0000FF},
    {"BeigeGreen", 0xFF0000FF},
    {"MaterialOxfordBlueSE", 0xFFF0F8FF},
    {"Win10ModernGreen", 0xFFFFFF00},
    {"RubyGraphite", 0xFF8A2BE2},
    {"GrayGraphite", 0xFF0000FF},
    {"CoralCrystal", 0xFFF0F8FF},
    {"CoralDark", 0xFFA0A0A0},
    {"EmeraldCrystal", 0xFFC0C0C0},
    {"EmeraldDark", 0xFF0000FF},
    {"Diamond", 0xFF008000},
    {"Jet", 0xFFFF0000},
    {"Radiant", 0xFF808080},
    {"Sterling", 0xFFF0FBFF},
    {"Vapor", 0xFF00008B},
    {"Transparent", 0xFF000000},
    {"Blue", 0xFF000000},
    {"Gray", 0xFF000000},
    {"Green", 0xFF000000},
    {"Purple", 0xFF000000},
    {"Modern", 0xFF000000},
    {"Calypso", 0xFF000000},
    {"PuertoRico", 0xFF000000},
    {"Stellar", 0xFF000000},
    {"WedgewoodLight", 0xFF000000},
}};

// Style files are a few kilobytes; anything far larger is not one of ours.
constexpr qint64 kMaxStyleFileSize = 1 << 20;

// These two globals hold state only for the span of one parsesAsStyleSheet call.
QtMessageHandler g_previousHandler = nullptr;
bool g_parseFailed = false;

void parseWatcher(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A parse warning is swallowed and recorded, while every other message goes on to the handler
    // that was installed before.
    if (message.contains(QLatin1String("Could not parse"))) {
        g_parseFailed = true;
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Qt parses a style sheet lazily and only warns about a bad one, so let a throwaway widget
// parse it and listen for the warning.
bool parsesAsStyleSheet(const QString &sheet)
{
    g_parseFailed = false;
    // The watcher is installed only around the probe's polishing, and the previous handler is put
    // back afterwards.
    g_previousHandler = qInstallMessageHandler(parseWatcher);
    {
        // The block destroys the probe before the previous handler is restored.
        QWidget probe;
        probe.setStyleSheet(sheet);
        probe.ensurePolished();
    }
    qInstallMessageHandler(g_previousHandler);
    return !g_parseFailed;
}

} // namespace

QStringList StyleCatalogue::entries()
{
    QStringList names;
    for (const StyleEntry &entry : kStyles)
        names.append(QString::fromLatin1(entry.name));
    return names;
}

QColor StyleCatalogue::listTextColor(int index)
{
    // A negative index or one past the last entry gives white.
    if (index < 0 || index >= int(kStyles.size()))
        return QColor(Qt::white);
    return QColor::fromRgba(kStyles[size_t(index)].listText);
}

int StyleCatalogue::indexOfFile(const QString &fileName)
{
    const QStringList names = entries();
    // The last match is kept. For example, "Dark.Style" gives 4, and a name with no ".Style" match
    // gives -1.
    int found = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i) + QLatin1String(".Style") == fileName)
            found = i;
    }
    return found;
}

std::optional<QString> StyleCatalogue::readStyleSheet(const QString &path)
{
    QFile file(path);
    // The file fails if it cannot be opened or is larger than 1,048,576 bytes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxStyleFileSize)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // A NUL byte counts as not text.
    if (bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString sheet = decoder.decode(bytes);
    // Invalid UTF-8 or a parse warning both give nothing.
    if (decoder.hasError() || !parsesAsStyleSheet(sheet))
        return std::nullopt;
    return sheet;
}
