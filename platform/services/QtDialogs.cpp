// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/services/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// Implements Dialogs with QFileDialog and QMessageBox. Its single instance, g_qtDialogs, is what
// dialogs() returns until setDialogs installs a replacement.
class QtDialogs final : public Dialogs
{
public:
    std::optional<QStringList> openFiles(QWidget *parent, const FileDialogRequest &r) override
    {
        QFileDialog dialog(parent, r.title, r.initialDir);
        configure(dialog, r);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Multi-select takes precedence over mustExist. With neither set, any typed name is
        // accepted, including one that does not exist yet.
        dialog.setFileMode(r.multiSelect ? QFileDialog::ExistingFiles
                           : r.mustExist ? QFileDialog::ExistingFile
                                         : QFileDialog::AnyFile);
        // A cancelled dialog and an empty selection both yield nullopt. In that case the
        // remembered filter index is left as it was.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        // The filter is recorded only after acceptance, so lastFilterIndex always describes the
        // last choice the user actually made.
        rememberFilter(dialog);
        return dialog.selectedFiles();
    }

    std::optional<QString> saveFile(QWidget *parent, const FileDialogRequest &r) override
    {
        QFileDialog dialog(parent, r.title, r.initialDir);
        configure(dialog, r);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The callers ask their own replace questions.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        rememberFilter(dialog);
        // In save mode with AnyFile only one name can be chosen, so the first entry is the whole
        // answer.
        return dialog.selectedFiles().constFirst();
    }

    std::optional<QString> chooseFolder(QWidget *parent, const QString &title,
                                        const QString &initialDir) override
    {
        const QString folder = QFileDialog::getExistingDirectory(parent, title, initialDir);
        // getExistingDirectory returns an empty string on cancel, which becomes nullopt here.
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    }

    // Texts may carry names that came from a peer or a file: shown as they are, never as markup.
    static QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon,
                                            const QString &text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton preferred)
    {
        // The title is left empty, so the icon alone tells the kind of message.
        QMessageBox box(icon, QString(), text, buttons, parent);
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(preferred);
        // For standard buttons exec() returns the StandardButton value of the clicked button, so
        // the cast maps it back.
        return QMessageBox::StandardButton(box.exec());
    }

    bool ask(QWidget *parent, const QString &text) override
    {
        // No is the default button, so pressing Enter answers no. Only an explicit Yes returns
        // true.
        return show(parent, QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::No) == QMessageBox::Yes;
    }

    void notice(QWidget *parent, const QString &text) override
    {
        show(parent, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
    }

    void message(QWidget *parent, const QString &text) override
    {
        show(parent, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
    }

    void errorReport(QWidget *parent, const QString &text) override
    {
        show(parent, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
    }

    void about(QWidget *parent, const QString &title, const QString &text) override
    {
        // Unlike show(), this leaves the text format to Qt's automatic detection.
        QMessageBox::about(parent, title, text);
    }

    int lastFilterIndex() const override { return m_lastFilterIndex; }

private:
    void rememberFilter(const QFileDialog &dialog)
    {
        // The index is one-based: the first filter gives 1. If the selected filter is not in the
        // list, indexOf gives -1 and the stored value becomes 0.
        m_lastFilterIndex = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
    }

    // Stays 0 until a file dialog is accepted with a known filter.
    int m_lastFilterIndex = 0;

    static void configure(QFileDialog &dialog, const FileDialogRequest &r)
    {
        const QStringList filters = nameFiltersOf(r.filter);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            // filterIndex is one-based, like lastFilterIndex, so one value can be passed back in.
            // With 3 filters, 2 selects the second; 0 or a negative value selects the first; 4 or
            // more leaves Qt's default.
            const int index = r.filterIndex > 0 ? r.filterIndex - 1 : 0;
            if (index < filters.size())
                dialog.selectNameFilter(filters.at(index));
        }
        if (!r.defaultExt.isEmpty())
            dialog.setDefaultSuffix(r.defaultExt);
        if (!r.fileName.isEmpty())
            dialog.selectFile(r.fileName);
    }
};

QtDialogs g_qtDialogs;
Dialogs *g_current = nullptr;

} // namespace

Dialogs &dialogs()
{
    // Falls back to the Qt implementation whenever no replacement is installed.
    return g_current ? *g_current : static_cast<Dialogs &>(g_qtDialogs);
}

void setDialogs(Dialogs *replacement)
{
    // The pointer is not owned. The caller must keep the object alive until it passes nullptr
    // again.
    g_current = replacement;
}

QStringList nameFiltersOf(const QString &filter)
{
    QStringList result;
    // The filter text alternates labels and mask lists, for example "Pictures|*.jpg;*.png|All|*.*"
    // gives "Pictures (*.jpg *.png)" and "All (*.*)". A trailing label with no masks is dropped,
    // and an empty string gives no filters.
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString label = parts.at(i).trimmed();
        QStringList masks = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &mask : masks)
            mask = mask.trimmed();
        result.append(QStringLiteral("%1 (%2)").arg(label, masks.join(QLatin1Char(' '))));
    }
    return result;
}
