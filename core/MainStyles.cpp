// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: choosing and applying a style, and the layout rules of a resize.
#include "core/CorvanoProM.h"

#include "core/StyleCatalogue.h"
#include "core/StyleFit.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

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
    FitControlsToStyle();
    return true;
}

void TCorvanoPro1::FitControlsToStyle()
{
    // The pages are placed by hand for the design font; a style with larger text needs more
    // room, and the window widens so that nothing is cut off.
    int overflow = 0;
    for (int i = 0; i < TabControl1->count(); ++i)
        overflow = std::max(overflow, StyleFit::growToText(TabControl1->widget(i)));
    setMinimumWidth(overflow > 0 ? width() + overflow : 0);
}

void TCorvanoPro1::ApplyStyleColors()
{
    const QString rule = QStringLiteral("QListWidget { color: %1; }")
                             .arg(StyleCatalogue::listTextColor(STYLE_INDEX).name(QColor::HexArgb));
    for (QListWidget *list : {ListVewAlbs, ListVewPhots, ListVewSets, ListVewPhots2})
        list->setStyleSheet(rule);
    for (QFrame *panel : {Panel1, Panel2, Panel4}) {
        panel->setProperty("styleLookup", QStringLiteral("panelstyle"));
        panel->style()->unpolish(panel);
        panel->style()->polish(panel);
    }
}

void TCorvanoPro1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TCorvanoPro1::FormResize()
{
    const int W = width();
    const auto setWidth = [](QWidget *w, int width) { w->resize(width, w->height()); };
    setWidth(CMBACCOUNTS, W - 412);
    for (QWidget *w : {ListVewAlbs, ListVewPhots, ListVewPhots2, ListVewSets})
        setWidth(w, W - 33);
    for (QWidget *w :
         std::initializer_list<QWidget *>{Edit16, Edit17, Edit18, Edit19, Edit20, Memo1, ListBox5})
        setWidth(w, W - 130);
    for (QWidget *w : std::initializer_list<QWidget *>{Label3, ListBox4, Image1, Panel4})
        w->setGeometry(W - 190, w->y(), 165, w->height());
    const int H3 = TabControl3->height();
    for (QWidget *w : {ListVewPhots, ListVewPhots2})
        w->resize(w->width(), H3 - 200);
    ShrSend2Btn->move(ShrSend2Btn->x(), CMBSHRSLS2->y());
    ShrSendBtn->move(ShrSendBtn->x(), Label23->y() + 4);
}
