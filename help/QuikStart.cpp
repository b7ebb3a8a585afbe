// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/QuikStart.h"

#include "help/HelpText.h"
#include "platform/services/HandlerGuard.h"

#include <QShowEvent>

#include <array>

namespace {

struct Page
{
    int firstLine;
    int lastLine;
};

// The pages of the text in Memo2; page n is entry n - 1.
constexpr std::array<Page, 5> kPages{{{0, 8}, {9, 22}, {23, 29}, {30, 39}, {40, 44}}};
constexpr int kLastPage = int(kPages.size());

} // namespace

TQuikStart1::TQuikStart1(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setupUi(this);
    // A widget style sheet, so that the application's style keeps the large reading size.
    Memo1->setStyleSheet(QStringLiteral("font-size: %1pt;").arg(Memo1->font().pointSize()));
    connect(PrevBtn, &QPushButton::clicked, this, guarded(this, &TQuikStart1::PrevBtnClick));
    connect(NextBtn, &QPushButton::clicked, this, guarded(this, &TQuikStart1::NextBtnClick));
    connect(CloseBtn, &QPushButton::clicked, this, guarded(this, &TQuikStart1::CloseBtnClick));
}

void TQuikStart1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only our own show() restarts the tour, not the window system restoring the window.
    if (!event->spontaneous())
        FormShow();
}

void TQuikStart1::FormShow()
{
    WkIndex = 1;
    ShowPage(WkIndex);
}

void TQuikStart1::ShowPage(int page)
{
    if (page < 1 || page > kLastPage)
        return;
    const Page &p = kPages[page - 1];
    HelpText::showCentred(Memo1,
                          HelpText::lineRange(Memo2->toPlainText(), p.firstLine, p.lastLine));
}

void TQuikStart1::NextBtnClick()
{
    WkIndex = WkIndex >= kLastPage ? 1 : WkIndex + 1;
    ShowPage(WkIndex);
}

void TQuikStart1::PrevBtnClick()
{
    WkIndex = WkIndex < 2 ? 1 : WkIndex - 1;
    ShowPage(WkIndex);
}

void TQuikStart1::CloseBtnClick()
{
    hide();
}
