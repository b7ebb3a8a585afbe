// SPDX-License-Identifier: GPL-3.0-or-later
// An X display seen from outside the program, as a window manager or a person sees it: find
// another process's window, read where it is, close it through its frame.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>

class XDisplay
{
public:
    // The display of the DISPLAY variable, or the one named (":7").
    explicit XDisplay(const char *name = nullptr) : m_connection(xcb_connect(name, nullptr)) {}
    ~XDisplay() { xcb_disconnect(m_connection); }
    XDisplay(const XDisplay &) = delete;
    XDisplay &operator=(const XDisplay &) = delete;

    bool isValid() const { return !xcb_connection_has_error(m_connection); }

    // The top-level window of process pid titled title once it is on screen; 0 until then. A
    // window manager's frame may hold it, one level below the root.
    xcb_window_t shownWindow(qint64 pid, const QByteArray &title)
    {
        for (const xcb_window_t window : children(root())) {
            if (!viewable(window))
                continue;
            if (isWindowOf(window, pid, title))
                return window;
            for (const xcb_window_t inner : children(window)) {
                if (viewable(inner) && isWindowOf(inner, pid, title))
                    return inner;
            }
        }
        return 0;
    }

    // Where the window's own area (inside any frame) begins on the screen.
    std::optional<QPoint> origin(xcb_window_t window)
    {
        const Reply<xcb_translate_coordinates_reply_t> reply(
            xcb_translate_coordinates_reply(
                m_connection, xcb_translate_coordinates(m_connection, window, root(), 0, 0),
                nullptr),
            &std::free);
        if (!reply)
            return std::nullopt;
        return QPoint(reply->dst_x, reply->dst_y);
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
    template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

    xcb_window_t root() const
    {
        return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }

    QList<xcb_window_t> children(xcb_window_t parent)
    {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr),
            &std::free);
        if (!tree)
            return {};
        const xcb_window_t *first = xcb_query_tree_children(tree.get());
        return QList<xcb_window_t>(first, first + xcb_query_tree_children_length(tree.get()));
    }

    bool viewable(xcb_window_t window)
    {
        const Reply<xcb_get_window_attributes_reply_t> state(
            xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
            &std::free);
        return state && state->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    bool isWindowOf(xcb_window_t window, qint64 pid, const QByteArray &title)
    {
        return property(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL) ==
                   QByteArray::number(quint32(pid)) &&
               property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY) == title;
    }

    xcb_atom_t atom(const char *name)
    {
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, false, uint16_t(qstrlen(name)), name),
                nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // A text property as it is, a number property in decimal; empty when the window has none.
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        const Reply<xcb_get_property_reply_t> reply(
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
