// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's Share tab, lower panel: the Google and flickr pages. Their logic lives in
// the page sessions (GooglePhotosPage, FlickrPage); these handlers read the controls, call them
// and show what they report.
#include "cloud/SavedPhoto.h"
#include "core/CorvanoProM.h"
#include "platform/services/Dialogs.h"
#include "platform/services/HandlerGuard.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The title of the save dialog that SaveReceivedPhotoAs opens for the photo shown from either
// page.
const QString kSaveTitle = QStringLiteral("Save Photo from Social Network");
// Appended to Label23's text to form the notice after an upload; the leading space separates the
// two.
const QString kGoogleUploaded = QStringLiteral(" successfully uploaded to Google Photos.");
const QString kFlickrUploaded = QStringLiteral(" successfully uploaded to flickr.");

// The row of the selected entry of list, -1 when none is selected.
int selectedRow(const QTreeWidget *list)
{
    const QList<QTreeWidgetItem *> chosen = list->selectedItems();
    // Only the first selected item counts. indexOfTopLevelItem gives -1 for an item that is not
    // top-level.
    return chosen.isEmpty() ? -1 : list->indexOfTopLevelItem(chosen.constFirst());
}

// Refills list with rows, keeping the selected row where it still exists; filling is no choice
// of the person's, so it raises no selection change.
void fillList(QTreeWidget *list, const QList<QStringList> &rows)
{
    // The blocker lasts to the end of the function and covers clear() and the reselection. Without
    // it they would emit itemSelectionChanged and call chooseAlbum, choosePhoto or their flickr
    // equivalents again.
    const QSignalBlocker quiet(list);
    // The row number is kept rather than the item, since clear() deletes the items. With row 3
    // selected and a refill of 2 rows, nothing is selected afterwards. With a refill of 5 rows,
    // row 3 is selected again even if it now holds a different entry.
    const int kept = selectedRow(list);
    list->clear();
    for (const QStringList &cells : rows)
        new QTreeWidgetItem(list, cells);
    if (kept >= 0 && kept < list->topLevelItemCount())
        list->topLevelItem(kept)->setSelected(true);
}

// The window that waits for page's sign-in in the browser. Each sign-in has its own: closing it
// gives up that sign-in only, and it closes by itself when that sign-in ends.
void showAuthorizeWindow(QWidget *parent, CloudPage &page, const QString &service, quint16 port)
{
    auto *window = new QDialog(parent);
    window->setObjectName(QStringLiteral("AuthorizeWindow"));
    // The dialog is parented to the main window but deleted when closed, so each sign-in's window
    // frees itself.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Authorize"));
    window->resize(900, 600);
    auto *layout = new QVBoxLayout(window);
    auto *text = new QLabel(
        TCorvanoPro1::tr(
            "The sign-in page of %1 is open in your web browser.\n\n"
            "Sign in there and allow Corvano Pro to use your photos. Corvano Pro waits for the "
            "browser's answer on this computer (127.0.0.1, port %2) and goes on by itself once "
            "it has come.\n\n"
            "Close this window to give up.")
            .arg(service)
            .arg(port),
        window);
    text->setObjectName(QStringLiteral("AuthorizeText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text, 1);
    auto *waiting = new QProgressBar(window);
    // A range of 0 to 0 makes the bar move without showing a value, since no progress can be known
    // while waiting for the browser.
    waiting->setRange(0, 0);
    waiting->setTextVisible(false);
    layout->addWidget(waiting);
    auto *buttons = new QDialogButtonBox(window);
    QPushButton *close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("AuthorizeCloseBtn"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::reject);
    // Closing it, by its button or the window's frame, gives its sign-in up; once that sign-in
    // has ended either way, there is nothing left to give up.
    QObject::connect(window, &QDialog::finished, &page, &CloudPage::giveUpAuthorization);
    // Closing the window also emits finished, so giveUpAuthorization runs after a sign-in has
    // ended as well, with nothing left to give up.
    QObject::connect(&page, &CloudPage::authorizationEnded, window, &QDialog::close);
    window->show();
}

void showBusy(CloudPage &page, QPushButton *connectButton, QPushButton *upload,
              QPushButton *download, QProgressBar *bar, QWidget *pageWidget,
              const QList<QTreeWidget *> &lists)
{
    // The connect button and the lists lock while the page is busy. Upload and download also need
    // transferEnabled.
    const bool busy = page.isBusy();
    connectButton->setText(page.connectText());
    connectButton->setEnabled(!busy);
    upload->setEnabled(!busy && page.transferEnabled());
    download->setEnabled(!busy && page.transferEnabled());
    bar->setVisible(busy);
    for (QTreeWidget *list : lists)
        list->setEnabled(!busy);
    // The busy cursor covers the whole page widget, not only its lists.
    if (busy)
        pageWidget->setCursor(Qt::BusyCursor);
    else
        pageWidget->unsetCursor();
}

} // namespace

void TCorvanoPro1::connectCloudPages()
{
    // The pages' buttons ride beside the inner tabs, showing those of the page on top.
    TabControl3->setCornerWidget(CloudButtons, Qt::TopRightCorner);
    // The stack's index follows the tab index, so its pages must be in the same order as the tabs.
    // The first index is set by hand because currentChanged reports only later changes.
    CloudButtons->setCurrentIndex(TabControl3->currentIndex());
    connect(TabControl3, &QTabWidget::currentChanged, CloudButtons,
            &QStackedWidget::setCurrentIndex);
    // A flickr photo's row keeps its location and tags in cells without a column of their own.
    ListVewPhots2->setColumnHidden(2, true);
    ListVewPhots2->setColumnHidden(3, true);

    // Every handler is connected through guarded. Both download buttons share SaveReceivedPhotoAs,
    // which saves whatever picture Image4 shows, whichever page fetched it.
    connect(GConnectBtn, &QPushButton::clicked, this,
            guarded(this, &TCorvanoPro1::GConnectBtnClick));
    connect(GUploadBtn, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::GUploadBtnClick));
    connect(GDownloadBtn, &QPushButton::clicked, this,
            guarded(this, &TCorvanoPro1::SaveReceivedPhotoAs));
    connect(ListVewAlbs, &QTreeWidget::itemSelectionChanged, this,
            guarded(this, &TCorvanoPro1::ListVewAlbsChange));
    connect(ListVewPhots, &QTreeWidget::itemSelectionChanged, this,
            guarded(this, &TCorvanoPro1::ListVewPhotsChange));
    connect(flickrConnectBtn, &QPushButton::clicked, this,
            guarded(this, &TCorvanoPro1::flickrConnectBtnClick));
    connect(flUploadBtn, &QPushButton::clicked, this,
            guarded(this, &TCorvanoPro1::flUploadBtnClick));
    connect(flDownloadBtn, &QPushButton::clicked, this,
            guarded(this, &TCorvanoPro1::SaveReceivedPhotoAs));
    connect(ListVewSets, &QTreeWidget::itemSelectionChanged, this,
            guarded(this, &TCorvanoPro1::ListVewSetsChange));
    connect(ListVewPhots2, &QTreeWidget::itemSelectionChanged, this,
            guarded(this, &TCorvanoPro1::ListVewPhots2Change));

    // The signals CloudPage declares are wired alike for both pages. Each state change redraws the
    // buttons of both pages, not only those of the sender.
    for (CloudPage *page : std::initializer_list<CloudPage *>{&m_google, &m_flickr}) {
        connect(page, &CloudPage::connectTextChanged, this,
                guarded(this, &TCorvanoPro1::showCloudButtons));
        connect(page, &CloudPage::transferEnabledChanged, this,
                guarded(this, &TCorvanoPro1::showCloudButtons));
        connect(page, &CloudPage::busyChanged, this,
                guarded(this, &TCorvanoPro1::showCloudButtons));
        connect(page, &CloudPage::authorizationStarted, this,
                [this, page](const QString &service, quint16 port) {
                    HandlerGuard::run(this,
                                      [&] { showAuthorizeWindow(this, *page, service, port); });
                });
        connect(page, &CloudPage::photoShown, this, guarded(this, &TCorvanoPro1::showCloudPhoto));
        connect(page, &CloudPage::failed, this, guarded(this, &TCorvanoPro1::cloudFailed));
    }
    // Signals that only one page declares are wired to that page's own list and notice handlers.
    connect(&m_google, &GooglePhotosPage::albumsChanged, this,
            guarded(this, &TCorvanoPro1::showGoogleAlbums));
    connect(&m_google, &GooglePhotosPage::photosChanged, this,
            guarded(this, &TCorvanoPro1::showGooglePhotos));
    connect(&m_google, &GooglePhotosPage::uploaded, this,
            guarded(this, &TCorvanoPro1::googlePhotoUploaded));
    connect(&m_flickr, &FlickrPage::setsChanged, this,
            guarded(this, &TCorvanoPro1::showFlickrSets));
    connect(&m_flickr, &FlickrPage::photosChanged, this,
            guarded(this, &TCorvanoPro1::showFlickrPhotos));
    connect(&m_flickr, &FlickrPage::photoAdded, this,
            guarded(this, &TCorvanoPro1::flickrPhotoUploaded));
    // Run once so that the buttons match the pages' state before any signal arrives.
    showCloudButtons();
}

void TCorvanoPro1::showCloudButtons()
{
    showBusy(m_google, GConnectBtn, GUploadBtn, GDownloadBtn, GBusyBar, TabItem9,
             {ListVewAlbs, ListVewPhots});
    showBusy(m_flickr, flickrConnectBtn, flUploadBtn, flDownloadBtn, flBusyBar, TabItem10,
             {ListVewSets, ListVewPhots2});
}

void TCorvanoPro1::cloudFailed(const QString &text)
{
    dialogs().errorReport(this, text);
}

void TCorvanoPro1::showCloudPhoto(const QImage &picture, const QString &name,
                                  const QString &caption)
{
    // Edit4 gets the caption and Label24 the name, which SaveReceivedPhotoAs later suggests as the
    // file name.
    Edit4->setText(caption);
    Label24->setText(name);
    // Scaled contents only stretch the drawing to the label. The pixmap keeps its full size, so a
    // save writes the picture as fetched.
    Image4->setScaledContents(true);
    Image4->setPixmap(QPixmap::fromImage(picture));
    Image4->setVisible(true);
}

void TCorvanoPro1::GConnectBtnClick()
{
    m_google.connectOrDisconnect(ROOTPATH);
}

void TCorvanoPro1::showGoogleAlbums()
{
    QList<QStringList> rows;
    for (const GoogleAlbum &album : m_google.albums())
        rows.append({album.title, album.imageUrl});
    fillList(ListVewAlbs, rows);
}

void TCorvanoPro1::showGooglePhotos()
{
    QList<QStringList> rows;
    for (const GooglePhoto &photo : m_google.photos())
        rows.append({photo.fileName, photo.summary});
    fillList(ListVewPhots, rows);
}

void TCorvanoPro1::ListVewAlbsChange()
{
    // Clearing the selection passes -1, which chooseAlbum ignores, so the photo list stays as it
    // was.
    m_google.chooseAlbum(selectedRow(ListVewAlbs));
}

void TCorvanoPro1::ListVewPhotsChange()
{
    m_google.choosePhoto(selectedRow(ListVewPhots));
}

void TCorvanoPro1::GUploadBtnClick()
{
    // The photo goes into the program's album, found or made, whatever album is selected: a new
    // account lists no album at all until that one is made.
    m_google.upload(Image3->pixmap().toImage(), Edit3->text(), DWNLDPICTPATH);
}

void TCorvanoPro1::googlePhotoUploaded(const QString &)
{
    // The path of the uploaded work file is unused; the notice names the photo by Label23's text.
    dialogs().notice(this, Label23->text() + kGoogleUploaded);
}

void TCorvanoPro1::flickrConnectBtnClick()
{
    m_flickr.connectOrDisconnect(ROOTPATH);
}

void TCorvanoPro1::showFlickrSets()
{
    QList<QStringList> rows;
    for (const FlickrSet &set : m_flickr.sets())
        rows.append({set.title, set.description});
    fillList(ListVewSets, rows);
}

void TCorvanoPro1::showFlickrPhotos()
{
    QList<QStringList> rows;
    for (const FlickrPhoto &photo : m_flickr.photos())
        rows.append(FlickrPage::rowCells(photo));
    fillList(ListVewPhots2, rows);
}

void TCorvanoPro1::addFlickrPhotoRow(const FlickrPhoto &photo)
{
    // The row is appended directly instead of through fillList, so the current selection is left
    // as it is.
    new QTreeWidgetItem(ListVewPhots2, FlickrPage::rowCells(photo));
}

void TCorvanoPro1::ListVewSetsChange()
{
    m_flickr.chooseSet(selectedRow(ListVewSets));
}

void TCorvanoPro1::ListVewPhots2Change()
{
    m_flickr.choosePhoto(selectedRow(ListVewPhots2));
}

void TCorvanoPro1::flUploadBtnClick()
{
    // The flickr upload goes into the selected set. With none selected, the press does nothing.
    const int set = selectedRow(ListVewSets);
    if (set < 0)
        return;
    m_flickr.upload(set, Image3->pixmap().toImage(), Label23->text(), Edit3->text(), DWNLDPICTPATH);
}

void TCorvanoPro1::flickrPhotoUploaded(const FlickrPhoto &photo)
{
    dialogs().notice(this, Label23->text() + kFlickrUploaded);
    // The new photo's row is added locally after the notice, without listing the set again.
    addFlickrPhotoRow(photo);
}

void TCorvanoPro1::SaveReceivedPhotoAs()
{
    FileDialogRequest request;
    request.title = kSaveTitle;
    request.filter = WKFILTER;
    request.filterIndex = 3;
    // The suggested name is Label24's text: the shown photo's name, or the path it was last saved
    // to.
    request.fileName = Label24->text();
    request.initialDir = DWNLDPICTPATH;
    request.mustExist = false;
    const std::optional<QString> chosen = dialogs().saveFile(this, request);
    // A cancelled dialog ends the handler without saving or reporting anything.
    if (!chosen)
        return;
    const SavedPhoto::Target target = SavedPhoto::targetFor(*chosen);
    // Failures leave by std::runtime_error through the guarded connection, before anything is
    // written.
    if (!target.error.isEmpty())
        throw std::runtime_error(target.error.toStdString());
    const QImage picture = Image4->pixmap().toImage();
    // A null picture means nothing has been shown yet, on either page.
    if (picture.isNull())
        throw std::runtime_error(tr("There is no received photo to save.").toStdString());
    // The save dialog leaves this question to us: the file may be a photo of a slide show.
    if (target.taken && !askReplace(target.path)) {
        // Refusing to replace is not an error. It is only noted in Label7, and the existing file
        // is left untouched.
        Label7->setText(tr("The photo was not saved; %1 was kept as it was.")
                            .arg(QDir::toNativeSeparators(target.path)));
        return;
    }
    if (const QString error = SavedPhoto::write(picture, target); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
    // Label24 takes the saved path, so the next save suggests the same file.
    Label24->setText(target.path);
    // When AUTORUN_FLG is set, the saved photo is also added to m_share under its new path.
    if (AUTORUN_FLG)
        m_share.AddReceivedPhotoToShow(target.path, picture);
}
