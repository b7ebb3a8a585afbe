// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedDialogs.h"

ScriptedDialogs::ScriptedDialogs()
{
    setDialogs(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    setDialogs(nullptr);
}

template <typename Answer>
Answer ScriptedDialogs::take(QQueue<Answer> &answers, const FileDialogRequest &request)
{
    fileRequests.append(request);
    if (answers.isEmpty()) {
        unscripted.append(QStringLiteral("file dialog: ") + request.title);
        return std::nullopt;
    }
    Answer answer = answers.dequeue();
    if (answer)
        m_lastFilterIndex = chosenFilterIndex > 0 ? chosenFilterIndex : request.filterIndex;
    return answer;
}

std::optional<QStringList> ScriptedDialogs::openFiles(QWidget *, const FileDialogRequest &request)
{
    return take(openAnswers, request);
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget *, const FileDialogRequest &request)
{
    return take(saveAnswers, request);
}

std::optional<QString> ScriptedDialogs::chooseFolder(QWidget *, const QString &title,
                                                     const QString &)
{
    if (folderAnswers.isEmpty()) {
        unscripted.append(QStringLiteral("folder: ") + title);
        return std::nullopt;
    }
    return folderAnswers.dequeue();
}

bool ScriptedDialogs::ask(QWidget *, const QString &text)
{
    questions.append(text);
    if (askAnswers.isEmpty()) {
        unscripted.append(QStringLiteral("ask: ") + text);
        return false;
    }
    return askAnswers.dequeue();
}

void ScriptedDialogs::notice(QWidget *, const QString &text)
{
    notices.append(text);
}

void ScriptedDialogs::message(QWidget *, const QString &text)
{
    messages.append(text);
}

void ScriptedDialogs::errorReport(QWidget *, const QString &text)
{
    errors.append(text);
}

void ScriptedDialogs::about(QWidget *, const QString &title, const QString &text)
{
    abouts.append(title + QLatin1Char('\n') + text);
}
