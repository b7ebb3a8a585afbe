// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/HelpWin.h"

#include "help/AboutText.h"
#include "help/HelpText.h"
#include "platform/services/AppSettings.h"
#include "platform/services/Dialogs.h"
#include "platform/services/HandlerGuard.h"
#include "platform/services/SystemServices.h"

#include <QDir>
#include <QEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTabWidget>
#include <QUrl>

#include <array>
#include <exception>

namespace {

struct Topic
{
    const char *tab; // text of the main window's tab and of the contents entry
    int firstLine;
    int lastLine;
};

// The sections of the help text in Memo2, in contents order; topic n is entry n - 1.
constexpr std::array<Topic, 6> kTopics{{
    {"View", 0, 53},
    {"Slide Shows", 54, 81},
    {"Share", 82, 120},
    {"EMail", 121, 150},
    {"Options", 151, 186},
    {"About", 187, 195},
}};

constexpr int kPlacementOffset = 50;
constexpr int kGrowthPerClick = 25;

} // namespace

THelpWin1::THelpWin1(QPoint place, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setupUi(this);
    connect(PreviousBtn, &QPushButton::clicked, this, guarded(this, &THelpWin1::PreviousBtnClick));
    connect(NextBtn, &QPushButton::clicked, this, guarded(this, &THelpWin1::NextBtnClick));
    connect(ContentBtn, &QPushButton::clicked, this, guarded(this, &THelpWin1::ContentBtnClick));
    connect(ListBox1, &QListWidget::itemDoubleClicked, this,
            guarded(this, &THelpWin1::ListBox1DblClick));
    connect(ListBox1, &QListWidget::itemClicked, this,
            guarded(this, &THelpWin1::ListBox1ItemClick));
    // A QTextEdit has no click signal; clicks reach us through its viewport.
    Memo1->viewport()->installEventFilter(this);
    FormCreate(place);
}

void THelpWin1::FormCreate(QPoint place)
{
    move(place + QPoint(kPlacementOffset, kPlacementOffset));
    m_basePointSize = Memo1->font().pointSizeF();
    ListBox1->setCurrentRow(0);
}

void THelpWin1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (e.g. un-minimising); only our own
    // show() of a hidden window chooses the topic again.
    if (!event->spontaneous())
        FormShow();
}

void THelpWin1::FormShow()
{
    ShowTopicForActiveTab();
}

void THelpWin1::showForTab(const QString &tab)
{
    setActiveTab(tab);
    show();
    raise();
    activateWindow();
}

void THelpWin1::ShowTopicForActiveTab()
{
    // The About topic has no tab of its own.
    for (int i = 0; i < int(kTopics.size()) - 1; ++i) {
        if (m_activeTab == QLatin1String(kTopics[i].tab)) {
            ShowTopic(i + 1);
            return;
        }
    }
}

void THelpWin1::ShowTopic(int topic)
{
    if (topic < 1 || topic > int(kTopics.size()))
        return;
    const Topic &t = kTopics[topic - 1];
    // Paragraphs flow: the text wraps at the window's width, whatever font a style brings.
    HelpText::showCentred(Memo1, HelpText::flowed(HelpText::lineRange(Memo2->toPlainText(),
                                                                      t.firstLine, t.lastLine)));
}

void THelpWin1::ContentBtnClick()
{
    const bool show = ListBox1->isHidden();
    ContentBtn->setText(show ? tr("Contents Off") : tr("Contents"));
    ListBox1->setVisible(show);
}

void THelpWin1::ListBox1DblClick()
{
    if (ListBox1->currentRow() >= 0)
        ShowTopic(ListBox1->currentRow() + 1);
}

void THelpWin1::ListBox1ItemClick(QListWidgetItem *item)
{
    if (!item || item->text() != QLatin1String("About"))
        return;
    dialogs().about(this, AboutText::title(), AboutText::text());
    // The store pages of the mobile editions, only where Settings.ini names them; a page that
    // does not open is no reason to stop the other one.
    const AppSettings settings(QDir::currentPath());
    for (const QString &key : AppSettings::mobileStorePageKeys()) {
        const QUrl page(settings.text(key), QUrl::StrictMode);
        if (!page.isValid() ||
            (page.scheme() != QLatin1String("https") && page.scheme() != QLatin1String("http")))
            continue;
        try {
            appUrlOpener().open(page);
        } catch (const std::exception &) {
        }
    }
}

void THelpWin1::NextBtnClick()
{
    const int row = ListBox1->currentRow();
    if (row >= ListBox1->count() - 1)
        return;
    ListBox1->setCurrentRow(row + 1);
    ListBox1DblClick();
}

void THelpWin1::PreviousBtnClick()
{
    const int row = ListBox1->currentRow();
    if (row <= 0)
        return;
    ListBox1->setCurrentRow(row - 1);
    ListBox1DblClick();
}

void THelpWin1::Memo1Click()
{
    ++m_scaleTenths;
    const qreal points = m_basePointSize * textScale();
    QFont font = Memo1->font();
    font.setPointSizeF(points);
    Memo1->setFont(font);
    // The application's style sheet would otherwise keep its own size.
    Memo1->setStyleSheet(QStringLiteral("font-size: %1pt;").arg(points));
    resize(width() + kGrowthPerClick, height() + kGrowthPerClick);
}

bool THelpWin1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        Memo1Click();
    return QWidget::eventFilter(watched, event);
}
