// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/HelpText.h"

#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace HelpText {

QString lineRange(const QString &text, int first, int last)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    return lines.mid(first, last - first + 1).join(QLatin1Char('\n'));
}

QString flowed(const QString &text)
{
    QStringList blocks;
    QStringList paragraph;
    const auto endParagraph = [&] {
        if (!paragraph.isEmpty())
            blocks.append(paragraph.join(QLatin1Char(' ')));
        paragraph.clear();
    };
    // Each blank line ends the paragraph being gathered and adds an empty block, so joining by
    // line breaks keeps one empty line between paragraphs. For example, "a\n b\n\nc" becomes "a
    // b\n\nc".
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty()) {
            endParagraph();
            blocks.append(QString());
        } else {
            paragraph.append(line.trimmed());
        }
    }
    // The last paragraph has no blank line after it, so it is closed here.
    endParagraph();
    return blocks.join(QLatin1Char('\n'));
}

void showCentred(QTextEdit *memo, const QString &text)
{
    memo->setPlainText(text);
    // setPlainText resets every block format, so the alignment is applied afresh each time.
    QTextCursor cursor(memo->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
    // The view then opens at the top of the new text rather than where the cursor was.
    memo->moveCursor(QTextCursor::Start);
}

} // namespace HelpText
