// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/services/HandlerGuard.h"

#include "platform/services/Dialogs.h"

#include <QCoreApplication>

namespace HandlerGuard {

// The stored exception is rethrown only to learn its type. A std::exception contributes its what()
// text, read as UTF-8, while anything else gets a translated generic sentence.
void report(QWidget *window, const std::exception_ptr &thrown)
{
    QString text;
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception &error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
        text = QCoreApplication::translate("HandlerGuard", "An unexpected error occurred.");
    }
    // The report goes through the replaceable dialogs service, so tests can capture it instead of
    // a box being shown.
    dialogs().errorReport(window, text);
}

} // namespace HandlerGuard
