// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs that answer from a script and record what they were asked. Installed for its lifetime.
#pragma once

#include "platform/services/Dialogs.h"

#include <QList>
#include <QQueue>

class ScriptedDialogs : public Dialogs
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Answers, taken in order. A dialog with no answer left counts as cancelled (or "No") and
    // is recorded in `unscripted`.
    QQueue<std::optional<QStringList>> openAnswers;
    QQueue<std::optional<QString>> saveAnswers;
    QQueue<std::optional<QString>> folderAnswers;
    QQueue<bool> askAnswers;
    // The file type the person picks in the next confirmed file dialog; 0 keeps the preselected.
    int chosenFilterIndex = 0;

    // What the program asked.
    QList<FileDialogRequest> fileRequests;
    QStringList questions;
    QStringList notices;
    QStringList messages;
    QStringList errors;
    QStringList abouts; // title, a line break, then the text
    QStringList unscripted;

    std::optional<QStringList> openFiles(QWidget *, const FileDialogRequest &request) override;
    std::optional<QString> saveFile(QWidget *, const FileDialogRequest &request) override;
    int lastFilterIndex() const override { return m_lastFilterIndex; }
    std::optional<QString> chooseFolder(QWidget *, const QString &title,
                                        const QString &initialDir) override;
    bool ask(QWidget *, const QString &text) override;
    void notice(QWidget *, const QString &text) override;
    void message(QWidget *, const QString &text) override;
    void errorReport(QWidget *, const QString &text) override;
    void about(QWidget *, const QString &title, const QString &text) override;

private:
    template <typename Answer>
    Answer take(QQueue<Answer> &answers, const FileDialogRequest &request);
    int m_lastFilterIndex = 0;
};
