// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs that answer from a script and record what they were asked. Installed for its lifetime.
// Each one is "open" the way a modal dialog is: it answers from inside a nested event loop, in
// which queued events, network events and deferred deletions run, so that code which shows a
// dialog meets the same re-entrancy as with a person in front of it.
#pragma once

#include "platform/services/Dialogs.h"

#include <QList>
#include <QQueue>

#include <functional>

class ScriptedDialogs : public Dialogs
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Answers, taken in order. A dialog with no answer left counts as cancelled (or "No"), is
    // recorded in `unscripted` and fails the running test, unless the test expects it by setting
    // `allowUnscripted`: a question nobody thought of is a behaviour nobody checked.
    QQueue<std::optional<QStringList>> openAnswers;
    QQueue<std::optional<QString>> saveAnswers;
    QQueue<std::optional<QString>> folderAnswers;
    QQueue<bool> askAnswers;
    // The file type the person picks in the next confirmed file dialog; 0 keeps the preselected.
    int chosenFilterIndex = 0;
    // How long each dialog stays open before it answers, in milliseconds.
    int openFor = 10;
    // When set, the next dialog stays open until this holds (at most holdLimit milliseconds; a
    // dialog that times out is recorded in `unscripted`), then the condition is cleared.
    std::function<bool()> holdUntil;
    int holdLimit = 30000;
    // How many dialogs are open now, and the most that were open at once.
    int open = 0;
    int mostOpen = 0;

    // What the program asked.
    QList<FileDialogRequest> fileRequests;
    QStringList questions;
    QStringList notices;
    QStringList messages;
    QStringList errors;
    QStringList abouts; // title, a line break, then the text
    QStringList unscripted;
    bool allowUnscripted = false;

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
    // Runs a nested event loop as a modal dialog does, until it is time to answer.
    void stayOpen(const QString &what);
    void leftUnscripted(const QString &what);
    template <typename Answer>
    Answer take(QQueue<Answer> &answers, const FileDialogRequest &request);
    int m_lastFilterIndex = 0;
};
