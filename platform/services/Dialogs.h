// SPDX-License-Identifier: GPL-3.0-or-later
// Every question and file dialog goes through this one service, so that tests can script the
// person's answers and nothing ever blocks on a hidden dialog.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

struct FileDialogRequest
{
    QString title;
    QString filter;      // "Label | *.a;|Label | *.b" pairs, as the windows keep them
    int filterIndex = 0; // 1-based, 0 = first
    QString defaultExt;
    QString initialDir;
    QString fileName;
    bool multiSelect = false;
    bool mustExist = true;
};

class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // The chosen files with full paths, or nothing when the person cancelled.
    virtual std::optional<QStringList> openFiles(QWidget *parent,
                                                 const FileDialogRequest &request) = 0;
    virtual std::optional<QString> saveFile(QWidget *parent, const FileDialogRequest &request) = 0;
    // The 1-based file type the person had chosen when the last file dialog was confirmed.
    virtual int lastFilterIndex() const = 0;
    virtual std::optional<QString> chooseFolder(QWidget *parent, const QString &title,
                                                const QString &initialDir) = 0;
    // Warning with Yes and No; true for Yes.
    virtual bool ask(QWidget *parent, const QString &text) = 0;
    // Warning with one OK button.
    virtual void notice(QWidget *parent, const QString &text) = 0;
    // Plain message box with OK.
    virtual void message(QWidget *parent, const QString &text) = 0;
    // The general error report of a failed action.
    virtual void errorReport(QWidget *parent, const QString &text) = 0;
    // The program's about box: its name in the title, the text (rich text allowed) below.
    virtual void about(QWidget *parent, const QString &title, const QString &text) = 0;
};

Dialogs &dialogs();
// Installs another implementation (tests); nullptr restores the real dialogs.
void setDialogs(Dialogs *replacement);

// Turns "Label | *.a;|Label2 | *.b;*.c" into the name filters of a native file dialog.
QStringList nameFiltersOf(const QString &filter);
