// SPDX-License-Identifier: GPL-3.0-or-later
// Shows one numbered section of an authored text, the way the help and quick start windows do.
#pragma once

#include <QString>

class QTextEdit;

namespace HelpText {

// Lines first to last (from 0, both included) of text, joined by line breaks.
QString lineRange(const QString &text, int first, int last);

// The text with the lines of each paragraph joined by blanks, so that it wraps at any width;
// empty lines still part the paragraphs.
QString flowed(const QString &text);

// Replaces the editor's text with text, every paragraph centred.
void showCentred(QTextEdit *memo, const QString &text);

} // namespace HelpText
