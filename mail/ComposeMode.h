// SPDX-License-Identifier: GPL-3.0-or-later
// The EMail tab's mode: receiving, composing (a new message, a reply or a forward) or just
// sent. One button ("New"/"Send") drives it; Reply and Forward start their kind of message
// from receive mode and only refill fields otherwise. No widgets: the tab shows caption() in
// its mode label and buttonCaption() on the button after each step.
#pragma once

#include <QString>

class ComposeMode
{
public:
    enum class Mode
    {
        Receive,
        Compose,
        Sent
    };
    enum class Kind
    {
        New,
        Reply,
        Forward
    };

    // What a press of the New/Send button asks the tab to do.
    enum class Press
    {
        StartNew,      // clear the fields and compose a new message
        Send,          // send the message composed; sendSucceeded() follows on success
        BackToReceive, // the message was sent; back to receive mode
    };
    // What Reply and Forward ask the tab to do.
    enum class Start
    {
        StartMessage, // the reply or forward starts: mode Compose
        RefillOnly,   // a message is being composed or was just sent: only refill fields
    };

    Mode mode() const { return m_mode; }
    Kind kind() const { return m_kind; }
    // The window's mode fields: "R", "N" or "S", and "", "R" or "F".
    QString modeText() const;
    QString kindText() const;
    QString buttonCaption() const { return m_button; }
    // The mode label's text after the last step that set it.
    QString caption() const { return m_caption; }

    Press pressSendButton();
    // The send pressed in Compose went through.
    void sendSucceeded();
    Start reply();
    Start forward();
    // A receive starts: the next message is a new one unless Reply or Forward says otherwise.
    void receive();
    // The receive ended: the label shows receive mode.
    void received();

    static QString receiveCaption();

private:
    Mode m_mode = Mode::Receive;
    Kind m_kind = Kind::New;
    QString m_button = QStringLiteral("New");
    QString m_caption = QStringLiteral(".");
};
