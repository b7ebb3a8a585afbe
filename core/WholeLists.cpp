// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/WholeLists.h"

#include <QEvent>
#include <QListWidget>

namespace {

class RowsHeight : public QObject
{
public:
    // Parented to the list, the watcher is deleted with it, and it fits the height at once.
    explicit RowsHeight(QListWidget *list) : QObject(list), m_list(list)
    {
        list->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A style sheet changes the font, the item padding or the frame.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::Polish)
            fit();
        // Returning false lets every event still reach the list.
        return false;
    }

private:
    void fit()
    {
        int rows = 0;
        for (int i = 0; i < m_list->count(); ++i)
            rows += m_list->sizeHintForRow(i);
        // The minimum height is the rows plus the frame on both sides. For example, three 20-pixel
        // rows and a frame width of 1 give 62.
        m_list->setMinimumHeight(rows + 2 * m_list->frameWidth());
    }

    QListWidget *m_list;
};

} // namespace

void WholeLists::hold(QListWidget *list)
{
    new RowsHeight(list);
}
