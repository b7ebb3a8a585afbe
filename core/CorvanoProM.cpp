// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: creation and first-show sequences, tab changes, the clock and the quit path.
#include "core/CorvanoProM.h"

#include "core/AfterFirstFrame.h"
#include "core/AppFolders.h"
#include "core/SteadyLayout.h"
#include "platform/filters/FilterRegistry.h"
#include "platform/services/AppSettings.h"
#include "platform/services/Dialogs.h"
#include "platform/services/FileTypeFilters.h"
#include "platform/services/HandlerGuard.h"
#include "platform/services/SystemServices.h"
#include "platform/table/Schemas.h"
#include "slideshows/EventHook.h"
#include "slideshows/FileDrop.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLocale>

#include <stdexcept>

TCorvanoPro1::TCorvanoPro1(SlideShowSession &session, ShareSession &share, MailSession &mail,
                           QWidget *parent)
    : QMainWindow(parent), ClientDataSet1(slideShowFields()),
      ClientDataSet2(slideShowMusicFields()), ClientDataSet3(optionsFields()),
      ClientDataSet10(mailAccountFields()), m_session(session), m_share(share), m_mail(mail)
{
    // With many photo entries, reading the slide shows is the slowest part of a start: it runs
    // while the window is built, and FormCreate's open of the same file takes it from there.
    ClientDataSet1.prefetch(QDir::current().filePath(QStringLiteral("SlideShow.cds")),
                            QStringLiteral("SLSName;FilePath"));
    setupUi(this);
    // The preview shows every frame of the player's transitions.
    SteadyLayout::hold(Image1);
    // A status message is read whole: a long one wraps onto more lines instead of being cut.
    Label7->setWordWrap(true);
    StatusBar1->setMaximumHeight(QWIDGETSIZE_MAX);
    ClientDataSet1.onNewRecord = [this](Table &t) { ClientDataSet1NewRecord(t); };
    ClientDataSet3.onNewRecord = [this](Table &t) { ClientDataSet3NewRecord(t); };
    TabControl1->tabBar()->setMinimumHeight(26);
    Timer1.setInterval(1000);
    connectHandlers();
    connectSession();
    connectShareTab();
    connectCloudPages();
    connectMail();
    Timer1.start();
}

TCorvanoPro1::~TCorvanoPro1() = default;

void TCorvanoPro1::connectHandlers()
{
    for (QPushButton *quit : {VQuitBtn, SSQuitBtn, SHrQuitBtn, OQuitBtn})
        connect(quit, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::VQuitBtnClick));
    for (QPushButton *help : {VHelpBtn, SSHelpBtn, ShrHelpBtn, EMHelpBtn, OHelpBtn})
        connect(help, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::VHelpBtnClick));
    connect(MenuItem2, &QAction::triggered, this, guarded(this, &TCorvanoPro1::MenuItem2Click));
    connect(&Timer1, &QTimer::timeout, this, guarded(this, &TCorvanoPro1::Timer1Timer));
    connect(TabControl1, &QTabWidget::currentChanged, this,
            guarded(this, &TCorvanoPro1::TabControl1Change));

    connect(OSaveBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::OSaveBtnClick));
    Edit2->installEventFilter(this);
    connect(Edit5, &QLineEdit::textChanged, this,
            guarded(this, &TCorvanoPro1::Edit5ChangeTracking));
    connect(Edit5, &QLineEdit::editingFinished, this, guarded(this, &TCorvanoPro1::Edit5Exit));
    connect(Edit21, &QLineEdit::textChanged, this, guarded(this, &TCorvanoPro1::Edit21Change));
    connect(SpinBox3, &QSpinBox::valueChanged, this, guarded(this, &TCorvanoPro1::SpinBox3Change));
    connect(SpinBox4, &QSpinBox::valueChanged, this, guarded(this, &TCorvanoPro1::SpinBox4Change));
    // Slide show names are taken exactly as typed: no completion to a longer name or to one in
    // other letter case, which would put new files into an existing show.
    CMBSTRTSLS->setCompleter(nullptr);
    connect(CMBSTRTSLS, &QComboBox::editTextChanged, this,
            guarded(this, &TCorvanoPro1::CMBSTRTSLSChangeTracking));
    connect(CMBSTRTSLS, &QComboBox::currentIndexChanged, this,
            guarded(this, &TCorvanoPro1::CMBSTRTSLSChangeTracking));
    connect(CHKAUTOSLS, &QCheckBox::toggled, this, guarded(this, &TCorvanoPro1::CHKAUTOSLSChange));
    connect(CHKAUTOSTRTSLS, &QCheckBox::toggled, this,
            guarded(this, &TCorvanoPro1::CHKAUTOSTRTSLSChange));
    connect(CHKDSPBLD, &QCheckBox::toggled, this, guarded(this, &TCorvanoPro1::CHKDSPBLDChange));
    connect(CHKQKSTOF, &QCheckBox::toggled, this, guarded(this, &TCorvanoPro1::CHKQKSTOFChange));
    connect(CHKTOEMAIL, &QCheckBox::toggled, this, guarded(this, &TCorvanoPro1::CHKTOEMAILChange));

    connect(ListBox3, &QListWidget::itemClicked, this,
            guarded(this, &TCorvanoPro1::ListBox3ItemClick));

    connect(TabControl2, &QTabWidget::currentChanged, this,
            guarded(this, &TCorvanoPro1::TabControl2Change));
    connect(RDBACKREST1, &QRadioButton::toggled, this,
            guarded(this, &TCorvanoPro1::RDBACKREST1Change));
    connect(RDBACKREST2, &QRadioButton::toggled, this,
            guarded(this, &TCorvanoPro1::RDBACKREST2Change));

    CMBSLDSHW->setCompleter(nullptr); // exact names, as in the start-up box
    connect(CMBSLDSHW, &QComboBox::currentTextChanged, this,
            guarded(this, &TCorvanoPro1::CMBSLDSHWChange));
    new EventHook(CMBSLDSHW->lineEdit(), QEvent::MouseButtonPress, [this](QEvent *) {
        CMBSLDSHWClick();
        return false;
    });
    // Keys reach the box itself (its edit field passes focus to it, and a key sent to the field
    // comes back up to the box), so this sees every key press once.
    new EventHook(CMBSLDSHW, QEvent::KeyPress, [this](QEvent *event) {
        CMBSLDSHWKeyDown(static_cast<QKeyEvent *>(event)->key());
        return false;
    });
    connect(SSOpenBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::SSOpenBtnClick));
    connect(SLSRunBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::SLSRunBtnClick));
    connect(SLSDeleteBtn, &QPushButton::clicked, this,
            guarded(this, &TCorvanoPro1::SLSDeleteBtnClick));
    connect(TileList1, &TileList::tileClicked, this,
            guarded(this, &TCorvanoPro1::TileList1TileClick));
    connect(TileList2, &TileList::tileClicked, this,
            guarded(this, &TCorvanoPro1::TileList2TileClick));

    connect(TVNewBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::TVNewBtnClick));
    connect(TVOpnBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::TVOpnBtnClick));
    connect(TVSaveBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::TVSaveBtnClick));
    connect(VStartBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::VStartBtnClick));
    connect(VViewBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::VViewBtnClick));
    connect(VSaveBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::VSaveBtnClick));
    connect(&previewPhoto, &PreviewPhoto::decoded, this,
            guarded(this, &TCorvanoPro1::previewDecoded));
    connect(&previewPhoto, &PreviewPhoto::failed, this,
            guarded(this, &TCorvanoPro1::previewFailed));
    connect(&previewPhoto, &PreviewPhoto::written, this,
            guarded(this, &TCorvanoPro1::previewWritten));
    connect(SpinBox1, &QSpinBox::valueChanged, this, guarded(this, &TCorvanoPro1::SpinBox1Change));
    connect(SpinBox2, &QSpinBox::valueChanged, this, guarded(this, &TCorvanoPro1::SpinBox2Change));
    connect(ListBox1, &QListWidget::itemDoubleClicked, this,
            guarded(this, &TCorvanoPro1::ListBox1DblClick));
    connect(ListBox2, &QListWidget::itemClicked, this,
            guarded(this, &TCorvanoPro1::ListBox2ItemClick));
    connect(ListBox4, &QListWidget::itemClicked, this,
            guarded(this, &TCorvanoPro1::ListBox4ItemClick));
    connect(ROTATEUP, &QToolButton::clicked, this, guarded(this, &TCorvanoPro1::ROTATEUPClick));
    connect(ROTATEDOWN, &QToolButton::clicked, this, guarded(this, &TCorvanoPro1::ROTATEDOWNClick));
    connect(ROTATELEFT, &QToolButton::clicked, this, guarded(this, &TCorvanoPro1::ROTATELEFTClick));
    connect(ROTATERIGHT, &QToolButton::clicked, this,
            guarded(this, &TCorvanoPro1::ROTATERIGHTClick));
    connect(SBUp, &QToolButton::clicked, this, guarded(this, &TCorvanoPro1::SBUpClick));
    connect(SBDown, &QToolButton::clicked, this, guarded(this, &TCorvanoPro1::SBDownClick));
    connect(SBLeft, &QToolButton::clicked, this, guarded(this, &TCorvanoPro1::SBLeftClick));
    connect(SBRight, &QToolButton::clicked, this, guarded(this, &TCorvanoPro1::SBRightClick));
    for (QSlider *size : {TrackBar1, TrackBar2, TrackBar3})
        connect(size, &QSlider::valueChanged, this, guarded(this, &TCorvanoPro1::TrackBar2Change));
    connect(TrackBar4, &QSlider::valueChanged, this, guarded(this, &TCorvanoPro1::TrackBar4Change));
    connect(TrackBar5, &QSlider::valueChanged, this, guarded(this, &TCorvanoPro1::TrackBar5Change));
    connect(TrackBar6, &QSlider::valueChanged, this, guarded(this, &TCorvanoPro1::TrackBar6Change));
    const auto onLeave = [this](QSlider *bar, void (TCorvanoPro1::*handler)()) {
        new EventHook(bar, QEvent::FocusOut, [this, handler](QEvent *) {
            (this->*handler)();
            return false;
        });
    };
    onLeave(TrackBar4, &TCorvanoPro1::TrackBar4Exit);
    onLeave(TrackBar5, &TCorvanoPro1::TrackBar5Exit);
    onLeave(TrackBar6, &TCorvanoPro1::TrackBar6Exit);
    linkColorControls(ColorPicker1, ColorQuad1, ColorBox1);
    connect(ColorPicker1, &HuePicker::clicked, this,
            guarded(this, &TCorvanoPro1::ColorPicker1Click));
    connect(ColorPicker1, &HuePicker::doubleClicked, this,
            guarded(this, &TCorvanoPro1::ColorQuad1Click));
    connect(ColorQuad1, &ColorQuad::clicked, this, guarded(this, &TCorvanoPro1::ColorQuad1Click));
    connect(ColorQuad1, &ColorQuad::colorChanged, this,
            guarded(this, &TCorvanoPro1::ColorQuad1Click));
    connect(ColorBox1, &ColorBox::clicked, this, guarded(this, &TCorvanoPro1::ColorQuad1Click));
    connect(RDBACK, &QRadioButton::toggled, this, guarded(this, &TCorvanoPro1::RDBACKChange));
    CMBOBJECTS->lineEdit()->setMaxLength(20); // the width of the stored object name
    connect(CMBOBJECTS, &QComboBox::currentTextChanged, this,
            guarded(this, &TCorvanoPro1::CMBOBJECTSChangeTracking));
    new EventHook(Edit1, QEvent::KeyPress, [this](QEvent *event) {
        Edit1KeyDown(static_cast<QKeyEvent *>(event)->key());
        return false;
    });
    // Photos and music dragged from a file manager: onto the tiles they join the show as Add
    // would add them, onto the preview they open as Open would.
    new FileDrop(TileList1, guarded(this, &TCorvanoPro1::addShowFiles));
    new FileDrop(TileList2, guarded(this, &TCorvanoPro1::addShowFiles));
    new FileDrop(Image1, guarded(this, &TCorvanoPro1::openLooseFiles));
    // A show name is typed: a dropped path would otherwise become one unseen.
    CMBSLDSHW->lineEdit()->setAcceptDrops(false);
    new EventHook(Image1, QEvent::MouseButtonDblClick, [this](QEvent *) {
        Image1DblClick();
        return true;
    });
    // The preview takes the room the window gives it; its picture follows.
    new EventHook(Image1, QEvent::Resize, [this](QEvent *) {
        showPreview(Image1Picture);
        return false;
    });
}

void TCorvanoPro1::FormCreate()
{
    FIRST_TIME_FLG = true;
    ROOTPATH = QDir::currentPath();
    FILE_DELIM = QString(QDir::separator());
    FILE_DELIM2 = QDir::separator();
    // Both end in a separator: a style's file name is appended to the one, the other is shown
    // and stored in that form.
    STYLE_PATH = QDir(ROOTPATH).filePath(QStringLiteral("Styles/"));
    ViewBtn->setVisible(true);
    MenuBar1->setVisible(false);

    DWNLDPICTPATH = QDir(ROOTPATH).filePath(QStringLiteral("Pictures/"));
    Edit2->setText(DWNLDPICTPATH);

    const QString folderError = AppFolders::createMissing(ROOTPATH);
    if (!folderError.isEmpty())
        throw std::runtime_error(folderError.toStdString());
    // The program runs without its settings file; say so, but go on.
    const QString settingsError = AppSettings(ROOTPATH).ensureDefaults();
    if (!settingsError.isEmpty())
        dialogs().notice(this, settingsError);

    ListBox4->clear();
    ListBox4->addItems(FilterRegistry::names(QStringLiteral("Transition")));
    if (ListBox4->count() > 0)
        ListBox4->setCurrentRow(0);

    m_session.setCurrentShow(QStringLiteral("Slide Show 1"));
    STARTSLS = m_session.CURSLIDESHOW();
    showInitialOptionValues();

    InitPasswordTables();
    OpenSlideShowTable();
    OpenSlideShowMusicTable();
    OpenMailAccountTable();
    OpenOptionsTable();

    // A token file of this name never survives a restart.
    QFile::remove(rootFile(QStringLiteral("google.ini")));
}

void TCorvanoPro1::showInitialOptionValues()
{
    Edit2->setText(DWNLDPICTPATH);
    SpinBox3->setValue(m_session.TRANS_TIME());
    SpinBox4->setValue(NUMEMAIL_READ);
    Edit21->setText(IPUSER_NAME);
    Edit5->setText(FROM_EMAIL);
    CHKAUTOSLS->setChecked(AUTORUN_FLG);
    CHKAUTOSTRTSLS->setChecked(AUTOSTRT_FLG);
    CHKDSPBLD->setChecked(EMBOLD_FLG);
    CHKQKSTOF->setChecked(RUNQKSTRT_FLG);
    CHKTOEMAIL->setChecked(AUTOFILLEM_FLG);
}

void TCorvanoPro1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TCorvanoPro1::FormShow()
{
    StartTethering();
    WKFILTER2 = FileTypeFilters::music();
    WKFILTER = FileTypeFilters::pictures();

    InitSlideShow();
    TabControl1->setCurrentWidget(TabItem1);
    TabControl2->setCurrentWidget(TabItem6);
    TabControl3->setCurrentWidget(TabItem9);
    m_session.setCurrentShow(CMBSLDSHW->currentText());
    FillPhotoTiles();
    FillMusicTiles();
    if (AUTOSTRT_FLG)
        SLSRunBtnClick();
    TabControl1->setCurrentWidget(TileList1->count() > 0 ? TabItem2 : TabItem1);
    resize(width(), height() + 1);
    ApplyStyleColors();
    // The tips follow the main window instead of holding up its first frame.
    if (RUNQKSTRT_FLG)
        AfterFirstFrame::run(this, [this] { emit quickStartDue(); });
}

void TCorvanoPro1::TabControl1Change()
{
    QWidget *page = TabControl1->currentWidget();
    if (page == TabItem2)
        CMBSLDSHW->setFocus();
    if (SETSTYLE_FLG)
        ApplyStyleColors();
    // The Share page's layout gives its photo lists their height whenever it is shown.
    if (page == TabItem3)
        FIRST_TIME_FLG = false;
    if (page == TabItem5)
        SETSTYLE_FLG = false;
}

void TCorvanoPro1::Timer1Timer()
{
    const QDateTime now = appClock().now();
    const QLocale locale;
    QString text = locale.toString(now.date(), QLocale::ShortFormat);
    if (now.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
    Label1->setText(text);
    // Long time formats carry a time zone; keep the whole clock readable.
    const int needed = Label1->fontMetrics().horizontalAdvance(text) + 8;
    if (Label1->minimumWidth() < needed)
        Label1->setMinimumWidth(needed);
}

void TCorvanoPro1::VQuitBtnClick()
{
    close();
}

void TCorvanoPro1::MenuItem2Click()
{
    close();
}

void TCorvanoPro1::VHelpBtnClick()
{
    QString tab = TabControl1->tabText(TabControl1->currentIndex());
    emit helpRequested(tab.remove(QLatin1Char('&')));
}

void TCorvanoPro1::closeEvent(QCloseEvent *event)
{
    bool CanClose = true;
    FormCloseQuery(CanClose);
    if (!CanClose) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    Q_EMIT closed();
}

void TCorvanoPro1::FormCloseQuery(bool &CanClose)
{
    if (m_session.CORVANO_FLG()) {
        m_session.closePlayer();
        CanClose = false;
    }
    // The window's own area, the way LoadOptions gives it back: a window manager's frame is not
    // known before the window shows, so it is left out both ways and the window stays put.
    const QRect area = geometry();
    WINLEFT = area.x();
    WINTOP = area.y();
    WINHEIGHT = area.height();
    WINWIDTH = area.width();
    if (QFile::exists(ClientDataSet3.FileName()) && ClientDataSet3.Active())
        SaveWindowPlacement();
}

void TCorvanoPro1::SaveWindowPlacement()
{
    ClientDataSet3.setFileName(rootFile(QStringLiteral("Options.cds")));
    if (ClientDataSet3.RecordCount() < 1)
        return;
    ClientDataSet3.First();
    ClientDataSet3.Edit();
    ClientDataSet3.setField(QStringLiteral("WinLeft"), WINLEFT);
    ClientDataSet3.setField(QStringLiteral("WinTop"), WINTOP);
    ClientDataSet3.setField(QStringLiteral("WinHeight"), WINHEIGHT);
    ClientDataSet3.setField(QStringLiteral("WinWidth"), WINWIDTH);
    ClientDataSet3.Post();
}

void TCorvanoPro1::FormClose() {}

QStringList TCorvanoPro1::CloseTables()
{
    // A table that cannot be written must not keep the others from their files.
    QList<Table *> tables{&ClientDataSet1, &ClientDataSet2, &ClientDataSet3, &ClientDataSet10};
    if (ClientDataSet4)
        tables.append(ClientDataSet4.get());
    QStringList failures;
    for (Table *table : tables) {
        try {
            table->Close();
        } catch (const std::exception &error) {
            failures.append(QString::fromUtf8(error.what()));
        }
    }
    return failures;
}

bool TCorvanoPro1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit2 && event->type() == QEvent::MouseButtonDblClick) {
        Edit2DblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TCorvanoPro1::setComboText(QComboBox *box, const QString &text)
{
    const int index = box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0)
        box->setCurrentIndex(index);
    box->setCurrentText(text);
}

QString TCorvanoPro1::rootFile(const QString &name) const
{
    return QDir(ROOTPATH).filePath(name);
}
