// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/ComposeMode.h"

namespace {

const QString kSend = QStringLiteral("Send");
const QString kNew = QStringLiteral("New");

} // namespace

QString ComposeMode::receiveCaption()
{
    // Shared by received() and the Sent-to-Receive press, so the receive label reads the same
    // after either one.
    return QStringLiteral(" - Receive Mode - ");
}

QString ComposeMode::modeText() const
{
    // Each enumerator has its own case; the final return is reached only for a value outside the
    // enum.
    switch (m_mode) {
    case Mode::Receive:
        return QStringLiteral("R");
    case Mode::Compose:
        return QStringLiteral("N");
    case Mode::Sent:
        return QStringLiteral("S");
    }
    return {};
}

QString ComposeMode::kindText() const
{
    switch (m_kind) {
    case Kind::New:
        return {};
    case Kind::Reply:
        return QStringLiteral("R");
    case Kind::Forward:
        return QStringLiteral("F");
    }
    return {};
}

// Full cycle for a new message: Receive press gives StartNew (mode Compose); a press in Compose
// gives Send; sendSucceeded moves to Sent; the next press gives BackToReceive with the button
// reading "New".
ComposeMode::Press ComposeMode::pressSendButton()
{
    switch (m_mode) {
    case Mode::Receive:
        m_kind = Kind::New;
        m_button = kSend;
        m_mode = Mode::Compose;
        m_caption = QStringLiteral(" - Compose New - ");
        return Press::StartNew;
    case Mode::Compose:
        m_button = kSend;
        // The mode stays Compose until sendSucceeded(), so a send that fails leaves the message
        // open for another try.
        return Press::Send;
    case Mode::Sent:
        m_kind = Kind::New;
        m_mode = Mode::Receive;
        m_button = kNew;
        m_caption = receiveCaption();
        return Press::BackToReceive;
    }
    return Press::Send;
}

void ComposeMode::sendSucceeded()
{
    // A success reported outside Compose changes nothing.
    if (m_mode != Mode::Compose)
        return;
    switch (m_kind) {
    case Kind::New:
        m_mode = Mode::Sent;
        m_caption = QStringLiteral(" - New Message Sent - ");
        break;
    case Kind::Reply:
        // The button keeps "Send"; its next press starts a new message.
        m_mode = Mode::Receive;
        m_caption = QStringLiteral(" - Reply Message Sent - ");
        break;
    // A forward, like a reply, goes back to Receive and skips Sent.
    case Kind::Forward:
        m_mode = Mode::Receive;
        m_caption = QStringLiteral(" - Forward Message Sent - ");
        break;
    }
}

ComposeMode::Start ComposeMode::reply()
{
    // Outside Receive the state is left as it is; the caller only refills the fields.
    if (m_mode != Mode::Receive)
        return Start::RefillOnly;
    m_button = kSend;
    m_mode = Mode::Compose;
    m_kind = Kind::Reply;
    m_caption = QStringLiteral(" - Compose Reply - ");
    return Start::StartMessage;
}

ComposeMode::Start ComposeMode::forward()
{
    if (m_mode != Mode::Receive)
        return Start::RefillOnly;
    m_button = kSend;
    m_mode = Mode::Compose;
    m_kind = Kind::Forward;
    m_caption = QStringLiteral(" - Forward Message - ");
    return Start::StartMessage;
}

void ComposeMode::receive()
{
    // Only the kind is reset here; the mode and caption stay until received() or a button press.
    m_kind = Kind::New;
}

void ComposeMode::received()
{
    m_caption = receiveCaption();
}
