// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: choosing and applying a style.
#include "core/CorvanoProM.h"

#include "core/StyleCatalogue.h"

#include <QApplication>
#include <QStyle>

void TCorvanoPro1::ListBox3ItemClick(QListWidgetItem *Item)
{
    if (!Item)
        return;
    STYLE_NAME = Item->text().trimmed() + QLatin1String(".Style");
    LoadStyle(STYLE_PATH + STYLE_NAME);
    STYLE_INDEX = ListBox3->row(Item);
    ApplyStyleColors();
}

bool TCorvanoPro1::LoadStyle(const QString &path)
{
    // A missing or foreign style file leaves the current look; nothing to tell the user.
    const std::optional<QString> sheet = StyleCatalogue::readStyleSheet(path);
    if (!sheet)
        return false;
    qApp->setStyleSheet(*sheet);
    return true;
}

void TCorvanoPro1::ApplyStyleColors()
{
    const QString rule = QStringLiteral("QTreeWidget { color: %1; }")
                             .arg(StyleCatalogue::listTextColor(STYLE_INDEX).name(QColor::HexArgb));
    for (QTreeWidget *list : {ListVewAlbs, ListVewPhots, ListVewSets, ListVewPhots2})
        list->setStyleSheet(rule);
    for (QFrame *panel : {Panel1, Panel2, Panel4}) {
        panel->setProperty("styleLookup", QStringLiteral("panelstyle"));
        panel->style()->unpolish(panel);
        panel->style()->polish(panel);
    }
}
