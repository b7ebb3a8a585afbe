// SPDX-License-Identifier: GPL-3.0-or-later
// Lets a widget take photos and music dragged from a file manager: local files of the types the
// program plays, handed on once the drop is over; anything else is refused at the border.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

class FileDrop : public QObject
{
public:
    FileDrop(QWidget *target, std::function<void(const QStringList &)> take);

    // The dropped local files that are photos or music, in the order given.
    static QStringList photosAndMusic(const QMimeData *data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(const QStringList &)> m_take;
};
