// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: owner of the tables, the options and the handlers of every tab.
#pragma once

#include "cloud/FlickrPage.h"
#include "cloud/GooglePhotosPage.h"
#include "mail/ComposeMode.h"
#include "mail/MailSession.h"
#include "platform/filters/FilterRegistry.h"
#include "platform/mailwire/MailTypes.h"
#include "platform/table/Table.h"
#include "sharing/ShareSession.h"
#include "sharing/package/PackageImporter.h"
#include "sharing/package/TransferPackage.h"
#include "slideshows/Playlist.h"
#include "slideshows/PreviewPhoto.h"
#include "slideshows/SlideShowSession.h"
#include "slideshows/SlideShowStore.h"
#include "ui_CorvanoProM.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QMainWindow>
#include <QTimer>

#include <memory>

class QListWidgetItem;
class HtmlView;
class MailReceiver;
class MailSender;

class TCorvanoPro1 : public QMainWindow, public Ui::TCorvanoPro1
{
    Q_OBJECT

public:
    // Shares the slide show with the player through session, the link to other copies with the
    // mail setup window through share, and the mail account in use with it through mail.
    TCorvanoPro1(SlideShowSession &session, ShareSession &share, MailSession &mail,
                 QWidget *parent = nullptr);
    ~TCorvanoPro1() override;

    SlideShowSession &session() const { return m_session; }
    ShareSession &share() const { return m_share; }
    MailSession &mailSession() const { return m_mail; }

    // The main window's state; what it shares with the player is in the session.
    QString ROOTPATH;
    QString FILE_DELIM = QStringLiteral("/");
    QChar FILE_DELIM2 = QLatin1Char('/');
    QString STYLE_PATH;
    QString DWNLDPICTPATH;
    QString STARTSLS = QStringLiteral("Slide Show 1");
    QString STYLE_NAME = QStringLiteral("Air.Style");
    int STYLE_INDEX = 0;
    QString IPUSER_NAME;
    int WINLEFT = 0;
    int WINTOP = 0;
    int WINHEIGHT = 721;
    int WINWIDTH = 489;
    int NUMEMAIL_READ = 10;
    QString FROM_EMAIL;
    bool AUTORUN_FLG = false;
    bool AUTOSTRT_FLG = false;
    bool AUTOFILLEM_FLG = false;
    bool EMBOLD_FLG = false;
    bool RUNQKSTRT_FLG = true;
    bool FRMEDIT_FLG = false;
    bool FIRST_TIME_FLG = true;
    bool SETSTYLE_FLG = true;
    int WKINCRM = 0;
    QString FOCUSCONTROL;
    bool EMSETUP_FLG = false;
    QString EMAIL_MODE = QStringLiteral("R");
    QString REPLYFORWRD_FLG;
    QString WKFILTER;
    QString WKFILTER2;
    QString WKFOLDER;

    // The tables of the root folder, open for the whole run.
    Table ClientDataSet1;                  // SlideShow.cds
    Table ClientDataSet2;                  // SlideShowAud.cds
    Table ClientDataSet3;                  // Options.cds
    Table ClientDataSet10;                 // EMailCfg.cds
    std::unique_ptr<Table> ClientDataSet4; // scratch copy used by restore

    QTimer Timer1;

    // Start-up and quit
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool &CanClose);
    void FormClose();
    void VQuitBtnClick();
    void MenuItem2Click();
    void Timer1Timer();
    void TabControl1Change();
    void SaveWindowPlacement();
    void VHelpBtnClick();
    // The mail setup window's Send: the account settings, passwords and all, go to the peer
    // chosen on the Share tab once the person has agreed to that peer by name.
    void sendAccountSettings(const QByteArray &message);
    // Writes every open table back to its file; called once as the program ends.
    // Writes back every open table; returns one message per table that could not be written.
    QStringList CloseTables();

    // Tables
    void OpenSlideShowTable();
    void OpenSlideShowMusicTable();
    void OpenMailAccountTable();
    void OpenOptionsTable();
    void RefreshSlideShowNames();
    void ClientDataSet1NewRecord(Table &table);
    void ClientDataSet3NewRecord(Table &table);

    // Options
    void LoadOptions();
    void SaveOptions();
    void PrefillToField();
    // The ten preset recipient edits, in the order of the fields ToEMailAddr1 to ToEMailAddr10.
    QList<QLineEdit *> presetAddressEdits() const;
    void OSaveBtnClick();
    void Edit2DblClick();
    void Edit5ChangeTracking();
    void Edit5Exit();
    void Edit21Change();
    void SpinBox3Change();
    void SpinBox4Change();
    void CMBSTRTSLSChangeTracking();
    void CHKAUTOSLSChange();
    void CHKAUTOSTRTSLSChange();
    void CHKDSPBLDChange();
    void CHKQKSTOFChange();
    void CHKTOEMAILChange();

    // Styles and layout
    void ListBox3ItemClick(QListWidgetItem *Item);
    void ApplyStyleColors();
    bool LoadStyle(const QString &path);

    // Backup and restore
    void TabControl2Change();
    void RDBACKREST1Change();
    void RDBACKREST2Change();
    void BackupFiles();
    void RestoreFiles();

    // Mail accounts (EMail tab)
    void InitPasswordTables();
    QString ConvertPassword(const QString &WrkPass) const;
    QString UnConvertPassword(const QString &WrkPass) const;
    void FillAccountBox();
    void SelectMailAccount(const QString &name);
    void CMBACCOUNTSChange();
    void EMSetupClick();

    // EMail tab: receiving. The mode fields EMAIL_MODE and REPLYFORWRD_FLG follow the tab's
    // mode (composeMode()).
    const ComposeMode &composeMode() const { return m_compose; }
    // The message last retrieved: headers while listing, the whole message once shown.
    MailMessage Msg;
    int FMsgCount = 0;
    void EMReceiveClick();
    void ReceivePOPMail();
    void ListMessages(int count);
    void AddMessageTile(int number);
    void TileList3TileClick(int index);
    void TileList3KeyDown(int key);
    void DelMsgBtnClick();
    void ViewBtnClick();
    void WriteHtmlView(const QString &path);
    // The window ViewBtn opens; null until the first view.
    HtmlView *htmlView() const { return m_htmlView; }
    // EMail tab: composing and sending
    void EMSendBtnClick();
    void EMReplyClick();
    void EMForwardBtnClick();
    void FillToAddresses();
    void SendSMTPMail();
    // EMail tab: attachments
    void AttachBtnClick();
    void SaveAttBtnClick();
    void DellAttBtnClick();
    void ListBox5DblClick();
    void Edit20DblClick();
    // The Share tab's EMail button built a package: a new message carries it.
    void startSlideShowMail(const QString &packagePath, const QString &subject);
    // Share tab: peers and photo exchange
    void StartTethering();
    void ShrFindBtnClick();
    void CMBUSERSChange(int index);
    void ShrOpenBtnClick();
    void ShrSendBtnClick();
    void CldMovBtnClick();
    // Share tab: slide shows
    void ShrSend2BtnClick();
    void ShrEMailBtnClick();
    void ShrAddBtnClick();
    // Asks whether to send the show, then builds its package; the package's path, empty when
    // nothing was built.
    QString SendSlideShow(const QString &name);
    bool askSendSlideShow(const QString &name);
    // The chosen peer's profile text, empty without one.
    QString chosenPeerText() const;
    void SendPackageFile(const QString &packagePath, const QString &showName);
    // Any change of the network adapter choice.
    void RDIPChange(bool checked);
    // Share tab: the Google and flickr pages
    void GConnectBtnClick();
    void ListVewAlbsChange();
    void ListVewPhotsChange();
    void GUploadBtnClick();
    void flickrConnectBtnClick();
    void ListVewSetsChange();
    void ListVewPhots2Change();
    void flUploadBtnClick();
    // Saves the received photo under a name the person chooses (both Download buttons).
    void SaveReceivedPhotoAs();
    GooglePhotosPage &googlePage() { return m_google; }
    FlickrPage &flickrPage() { return m_flickr; }

    // Slide show store and playlist
    bool SKIP_FLG = false;
    // The file type the open dialog offers first; the last one chosen ("All Picture Files" at
    // first, so that no readable photo is hidden).
    int HLDFILT_INDEX = 9;
    // Full path of the photo opened for editing (the tag text of Label3).
    QString Label3TagString;
    // Pictures of the preview (Image1) and of its base (Image2).
    QImage Image1Picture;
    QImage Image2Picture;
    // The photo the preview shows, with its adjustments; the player's frames make it follow.
    PreviewPhoto previewPhoto;
    // The adjustment in use.
    std::unique_ptr<::Filter> Filter;
    bool SlideShowExists(const QString &name) const;
    void SavePhotoEntry(const QString &path, const QString &mode);
    void SaveMusicEntry(const QString &path, const QString &mode);
    void AddPhotoTile(const QString &path, int id);
    void AddMusicTile(const QString &path, int id);
    void InitSlideShow();

    // Slide Shows tab
    void CMBSLDSHWChange(const QString &text);
    void CMBSLDSHWClick();
    void CMBSLDSHWKeyDown(int key);
    void SSOpenBtnClick();
    void SLSRunBtnClick();
    void SLSDeleteBtnClick();
    void TileList1TileClick(int index);
    void TileList2TileClick(int index);
    void AddSlideShowFiles();
    // Adds files to the slide show named in the selection box as Add does, without its dialog
    // (files dropped on the tiles).
    void addShowFiles(const QStringList &files);
    // Opens files as Open does, without its dialog (files dropped on the preview, files named on
    // the command line).
    void openLooseFiles(const QStringList &files);
    void FillPhotoTiles();
    void FillMusicTiles();

    // View tab
    void TVNewBtnClick();
    void TVOpnBtnClick();
    void TVSaveBtnClick();
    void VStartBtnClick();
    void VViewBtnClick();
    void VSaveBtnClick();
    void SpinBox1Change(int value);
    void SpinBox2Change(int value);
    void ListBox1DblClick();
    void ListBox2ItemClick(QListWidgetItem *Item);
    void ListBox4ItemClick(QListWidgetItem *Item);
    void ROTATEUPClick();
    void ROTATEDOWNClick();
    void ROTATELEFTClick();
    void ROTATERIGHTClick();
    void SBUpClick();
    void SBDownClick();
    void SBLeftClick();
    void SBRightClick();
    void TrackBar2Change();
    void TrackBar4Change();
    void TrackBar5Change();
    void TrackBar6Change();
    void TrackBar4Exit();
    void TrackBar5Exit();
    void TrackBar6Exit();
    void ColorPicker1Click();
    void ColorQuad1Click();
    void RDBACKChange(bool checked);
    void CMBOBJECTSChangeTracking();
    void Edit1KeyDown(int key);
    void Image1DblClick();
    void SetLights(quint32 WrkColor);
    // Track bars hold hundredths.
    static double trackValue(const QSlider *bar);
    static void setTrackValue(QSlider *bar, double value);

Q_SIGNALS:
    // The main window has closed: the program ends.
    void closed();
    // Help was asked for while the tab of this title was showing.
    void helpRequested(const QString &tab);
    // The main window's first frame is up and the quick start tips are to follow it.
    void quickStartDue();
    // The Setup button of the EMail tab was pressed.
    void mailSetupRequested();
    // A slide show's package was built for a new message: the EMail tab's New action is to
    // open one with this subject, the subject as a line of its body and the package attached.
    void slideShowMailRequested(const QString &packagePath, const QString &subject);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectHandlers();
    void connectSession();
    void connectMail();
    void connectShareTab();
    void connectCloudPages();
    void showGoogleAlbums();
    void showGooglePhotos();
    void showFlickrSets();
    void showFlickrPhotos();
    void addFlickrPhotoRow(const FlickrPhoto &photo);
    void flickrPhotoUploaded(const FlickrPhoto &photo);
    void googlePhotoUploaded(const QString &workFile);
    void showCloudPhoto(const QImage &picture, const QString &name, const QString &caption);
    void showCloudButtons();
    void cloudFailed(const QString &text);
    void connectMailTab();
    void showComposeMode();
    void setMailBusy(bool busy);
    MailServer popServer() const;
    MailServer smtpServer() const;
    QString attachmentFolder() const;
    QString saveSelectedAttachment();
    void headersListed(int number, const MailMessage &headers);
    void messageUnlisted(int number, const QString &reason);
    void attachmentsKnown(int number, bool hasAttachment);
    void listingEnded();
    void mailReceiveFailed(const QString &message);
    void messageRetrieved(int number, const MailMessage &message);
    void messageRetrieveFailed(int number, const QString &message);
    void mailConnected(bool encrypted);
    void mailSent(bool encrypted);
    void mailSendFailed(const QString &message);
    // The server offers no TLS, so no login went out: logs in again without it when the account
    // allows that and the person agrees (confirmClearLogin), else says why nothing happened.
    void receiveTlsNotOffered(const QString &message);
    void sendTlsNotOffered(const QString &message);
    bool confirmClearLogin(const QString &host, const QString &message);
    void showPeers(const QStringList &texts, int chosen);
    void showSendEnabled(bool enabled);
    void showSendProgress(qint64 sent, qint64 total);
    void photoSent(const QString &error);
    void photoReceived(const QImage &picture);
    void receiveFailed(const QString &text);
    void sendEnded(const QString &error, ShareSession::SendKind kind);
    void showSendStarted();
    void slideShowPacked();
    void ShrCancelBtnClick();
    void showPackageArriving(const QString &show, const QString &sender, qint64 received,
                             qint64 total);
    void accountSettingsArrived(const QString &sender);
    void offerReceivedPackage(const ReceivedPackage &package);
    void keepReceivedPackage(const QString &show, const QString &why);
    // Asks whether to add the package's slide show (named name in the question) and, on Yes,
    // starts importing it; false when nothing was started. A package whose rows name another
    // show than announcedShow (when given) is refused.
    bool offerPackageImport(const QString &packagePath, const QString &name,
                            const QString &announcedShow = {});
    void showImportProgress(const ImportProgress &progress);
    void packageImported(const ImportResult &result);
    void runStateChanged(SlideShowSession::RunState state);
    void mirrorFrame(const QImage &frame, const QString &path, bool last, QSize shape);
    void mirrorFullSize(const QImage &photo);
    void mirrorObjectOnStage(int object, double depth, double height, double width);
    void showInitialOptionValues();
    QString rootFile(const QString &name) const;
    void setComboText(QComboBox *box, const QString &text);
    void updateOptionsButtonCaption();
    bool askReplace(const QString &path);
    bool backupTable(Table &table, const QString &fileName);
    bool restoreTable(Table &table, const QString &fileName);
    PhotoSettings currentPhotoSettings() const;
    void showPhotoSettings(const PhotoSettings &settings);
    void addNameToLists(const QString &name, bool withStartBox);
    void showPreview(const QImage &picture);
    void adjustPreview(const QString &filterName, const QString &parameter, double value);
    void openPreview(const QString &path, const QImage &placeholder);
    void previewDecoded(const QImage &photo);
    void previewFailed(const QString &path, const QString &error);
    void previewWritten(const PreviewPhoto::Written &result);
    void restartRotation();
    void moveStage(double dx, double dy, double turnX, double turnY);

    SlideShowSession &m_session;
    ShareSession &m_share;
    MailSession &m_mail;
    // The slide show whose entries the tile lists show; their tags are IDs of this show.
    QString m_tilesShow;
    bool m_shown = false;
    bool m_previewStretched = false;
    // The photo Open showed alone, outside the playlist: Save keeps it too.
    QString m_loosePhoto;
    // Imports a received slide show off the user-interface thread; one at a time.
    PackageImporter m_importer{ClientDataSet1, ClientDataSet2};
    QString m_sendingShow; // the show whose package is on its way
    // Packs the show for the link off the user-interface thread, which keeps answering peers.
    QFutureWatcher<TransferPackage::BuildResult> m_packing;
    QElapsedTimer m_sendClock;
    // The Google and flickr pages' logic.
    GooglePhotosPage m_google;
    FlickrPage m_flickr;
    // The EMail tab's mode, its POP3 session and its sender.
    ComposeMode m_compose;
    MailReceiver *m_receiver = nullptr;
    MailSender *m_sender = nullptr;
    HtmlView *m_htmlView = nullptr;
    int m_shownNumber = -1;  // the message a tile click retrieves
    int m_unlistedCount = 0; // messages of this receive that got no tile
    QString m_sendServer;    // the server of the send under way, for its messages
};
