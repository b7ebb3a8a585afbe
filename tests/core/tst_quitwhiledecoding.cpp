// SPDX-License-Identifier: GPL-3.0-or-later
// The program asked to quit while the tiles of its start-up slide show still decode large
// photos: it ends at once, with status 0, and leaves the sanitizers nothing to report.
#include "AppFixture.h"
#include "PictureFiles.h"
#include "TestRoot.h"

#include "platform/table/Schemas.h"
#include "platform/table/Table.h"
#include "slideshows/SlideShowStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int Generous = 180000; // a start under the sanitizers on a busy machine
constexpr int Photos = 20;

// One camera-sized JPEG with enough detail that decoding it takes a while, written under
// count names in root's Pictures folder and entered as the photos of the start-up slide show.
bool startupShowOfLargePhotos(const QString &root, int count)
{
    QImage photo(6000, 4000, QImage::Format_RGB32);
    {
        QPainter painter(&photo);
        painter.fillRect(photo.rect(), QBrush(PictureFiles::grainy({500, 400})));
    }
    const QString pictures = QDir(root).filePath("Pictures");
    const QString first = pictures + "/photo-0.jpg";
    if (!QDir().mkpath(pictures) || !PictureFiles::write(first, PictureFiles::encode(photo, "JPG")))
        return false;
    Table table(slideShowFields());
    table.CreateDataSet();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        const QString path = pictures + QStringLiteral("/photo-%1.jpg").arg(i);
        if (i > 0 && !QFile::copy(first, path))
            return false;
        // The show the program opens with when no options were saved yet.
        SlideShowStore::writePhoto(table, "Slide Show 1", path, {}, true, now);
    }
    table.SaveToFile(QDir(root).filePath("SlideShow.cds"));
    return true;
}

// The X display the test runs on, to close another process's window as a window manager does.
class XDisplay
{
public:
    XDisplay() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~XDisplay() { xcb_disconnect(m_connection); }
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool isValid() const { return !xcb_connection_has_error(m_connection); }

    // The top-level window of process pid titled title once it is on screen; 0 until then.
    xcb_window_t shownWindow(qint64 pid, const QByteArray &title)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr),
            &std::free);
        if (!tree)
            return 0;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t window = children[i];
            const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> state(
                xcb_get_window_attributes_reply(
                    m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
                &std::free);
            if (state && state->map_state == XCB_MAP_STATE_VIEWABLE &&
                property(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL) ==
                    QByteArray::number(quint32(pid)) &&
                property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY) == title)
                return window;
        }
        return 0;
    }

    // What the close button of a window's frame sends.
    void askToClose(xcb_window_t window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, false, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&message));
        // A reply comes once the server has handled every request before it.
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_atom_t atom(const char *name)
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, false, uint16_t(qstrlen(name)), name),
                nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // A text property as it is, a number property in decimal; empty when the window has none.
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, false, window, name, type, 0, 1024),
                nullptr),
            &std::free);
        if (!reply || reply->type == XCB_ATOM_NONE)
            return QByteArray();
        const char *value = static_cast<const char *>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get());
        if (reply->type == XCB_ATOM_CARDINAL)
            return length == 4 ? QByteArray::number(*reinterpret_cast<const quint32 *>(value))
                               : QByteArray();
        return QByteArray(value, length);
    }

    xcb_connection_t *m_connection;
};

} // namespace

class TestQuitWhileDecoding : public QObject
{
    Q_OBJECT

private slots:
    void endsAtOnceAndCleanly_data();
    void endsAtOnceAndCleanly();
};

void TestQuitWhileDecoding::endsAtOnceAndCleanly_data()
{
    QTest::addColumn<bool>("closeWindow");
    // The person closes the main window as soon as it shows.
    QTest::newRow("main window closed") << true;
    // The installation's start check quits right after the first frame.
    QTest::newRow("start check") << false;
}

// The program itself, in a process of its own: its start-up show fills the tiles with large
// photos, and it is asked to quit while those decode. It ends with status 0; a decode left
// running past the application object would crash it or hold up the leak check at exit.
void TestQuitWhileDecoding::endsAtOnceAndCleanly()
{
    QFETCH(bool, closeWindow);
    TestRoot root;
    pointLinkAtLoopback(root.path());
    QVERIFY(startupShowOfLargePhotos(root.path(), Photos));
    // The start check also wants the program's style in place.
    QVERIFY(QDir().mkpath(root.file("Styles")));
    QVERIFY(QFile::copy(CORVANO_STYLES_DIR "/Air.Style", root.file("Styles/Air.Style")));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!closeWindow)
        environment.insert("CORVANO_START_CHECK", "1");
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(root.path());
    program.start(QStringLiteral(CORVANOPRO), {});
    QVERIFY(program.waitForStarted(Generous));
    if (closeWindow) {
        XDisplay display;
        QVERIFY(display.isValid());
        xcb_window_t window = 0;
        QElapsedTimer clock;
        clock.start();
        while (!window && program.state() == QProcess::Running && clock.elapsed() < Generous) {
            window = display.shownWindow(program.processId(), "Corvano Pro");
            program.waitForReadyRead(5);
        }
        QVERIFY2(window, program.readAll().constData());
        display.askToClose(window);
    }
    const bool ended = program.waitForFinished(Generous);
    if (!ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    const QByteArray output = program.readAll();
    QVERIFY2(ended, output.constData());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
             output.constData());
    QVERIFY2(!output.contains("Sanitizer") && !output.contains("runtime error"),
             output.constData());
}

CORVANO_TEST_MAIN(TestQuitWhileDecoding)
#include "tst_quitwhiledecoding.moc"
