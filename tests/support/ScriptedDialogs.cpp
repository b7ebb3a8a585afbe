// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedDialogs.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

ScriptedDialogs::ScriptedDialogs()
{
    // Registers this object through setDialogs for as long as it lives; the destructor passes
    // nullptr in its place.
    setDialogs(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    setDialogs(nullptr);
}

void ScriptedDialogs::stayOpen(const QString &what)
{
    // open counts nesting: a dialog shown from inside another dialog's nested loop raises open to
    // 2, and mostOpen keeps that peak after both close.
    ++open;
    mostOpen = qMax(mostOpen, open);
    QEventLoop loop;
    QTimer tick;
    // An openFor of 0 or less still checks every millisecond.
    tick.setInterval(openFor > 0 ? openFor : 1);
    // Taking the condition out clears holdUntil, so it holds only this dialog, and a dialog opened
    // from inside this loop sees no condition.
    const std::function<bool()> until = std::exchange(holdUntil, {});
    // A held dialog waits at most holdLimit; any other dialog answers once openFor has passed,
    // about 10 ms by default.
    const QDeadlineTimer limit(until ? holdLimit : openFor);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (limit.hasExpired() || (until && until()))
            loop.quit();
    });
    tick.start();
    loop.exec();
    // The condition is checked again because the loop also ends when the deadline passes; still
    // false means it timed out.
    if (until && !until())
        leftUnscripted(QStringLiteral("held open until a condition that never came: ") + what);
    --open;
}

void ScriptedDialogs::leftUnscripted(const QString &what)
{
    unscripted.append(what);
    // qFail records the failure but returns, so callers still hand back their cancelled or "No"
    // answer.
    if (!allowUnscripted)
        QTest::qFail(qPrintable(QStringLiteral("a dialog the test did not script: ") + what),
                     __FILE__, __LINE__);
}

template <typename Answer>
Answer ScriptedDialogs::take(QQueue<Answer> &answers, const FileDialogRequest &request)
{
    // The request is recorded before the nested loop runs, so fileRequests keeps the order in
    // which dialogs were opened, even when they nest.
    fileRequests.append(request);
    stayOpen(request.title);
    if (answers.isEmpty()) {
        leftUnscripted(QStringLiteral("file dialog: ") + request.title);
        return std::nullopt;
    }
    Answer answer = answers.dequeue();
    // Only a confirmed answer moves the filter index, and a positive chosenFilterIndex overrides
    // the preselected one: chosen 0 with request index 2 gives 2.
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
    stayOpen(title);
    if (folderAnswers.isEmpty()) {
        leftUnscripted(QStringLiteral("folder: ") + title);
        return std::nullopt;
    }
    return folderAnswers.dequeue();
}

bool ScriptedDialogs::ask(QWidget *, const QString &text)
{
    questions.append(text);
    stayOpen(text);
    if (askAnswers.isEmpty()) {
        leftUnscripted(QStringLiteral("ask: ") + text);
        return false;
    }
    return askAnswers.dequeue();
}

void ScriptedDialogs::notice(QWidget *, const QString &text)
{
    notices.append(text);
    stayOpen(text);
}

void ScriptedDialogs::message(QWidget *, const QString &text)
{
    messages.append(text);
    stayOpen(text);
}

void ScriptedDialogs::errorReport(QWidget *, const QString &text)
{
    errors.append(text);
    stayOpen(text);
}

void ScriptedDialogs::about(QWidget *, const QString &title, const QString &text)
{
    abouts.append(title + QLatin1Char('\n') + text);
    stayOpen(title);
}
