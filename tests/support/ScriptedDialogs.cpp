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

std::optional<QStringList> ScriptedDialogs::openFiles(QWidget *, const FileDialogRequest &request)
{
    fileRequests.append(request);
    if (openAnswers.isEmpty()) {
        unscripted.append(QStringLiteral("open: ") + request.title);
        return std::nullopt;
    }
    return openAnswers.dequeue();
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget *, const FileDialogRequest &request)
{
    fileRequests.append(request);
    if (saveAnswers.isEmpty()) {
        unscripted.append(QStringLiteral("save: ") + request.title);
        return std::nullopt;
    }
    return saveAnswers.dequeue();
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
