// SPDX-License-Identifier: GPL-3.0-or-later
// The mail account setup window: browses, adds, edits, saves and deletes the accounts of its own
// copy of EMailCfg.cds, and its OK puts the account on the screen into use through the mail
// session. The main window's copy of the table sees the changes only when it reads the file
// again (next start or backup). Whether an account may log in without TLS is kept by account
// name in ClearLoginAccounts, written when the record is posted.
#pragma once

#include "platform/table/Table.h"
#include "ui_EMailSetup.h"

#include <QByteArray>
#include <QWidget>

class MailSession;

class TEMailSet1 : public QWidget, public Ui::TEMailSet1
{
    Q_OBJECT

public:
    explicit TEMailSet1(MailSession &session, QWidget *parent = nullptr);

    Table ClientDataSet10; // this window's copy of EMailCfg.cds, open while it is shown

    void FormCreate();
    void FormShow();
    void FormClose();
    void OpenDataSet10();
    void AddBtnClick();
    void EditBtnClick();
    void SaveBtnClick();
    void DeleteBtnClick();
    void NextBtnClick();
    void PriorBtnClick();
    void OKBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();
    void EMailBtnClick();
    void PasswordBtnClick();
    void PasswordBtn2Click();
    void EmailChange();
    void POPServerExit();
    void POPPasswordExit();
    void CHKSECUREChange();
    void SyncSecureBox();
    void ClientDataSet10NewRecord(Table &table);
    void ClientDataSet10BeforePost(Table &table);
    void GoBtnClick();
    void OpenServerListPage();
    void SendBtnClick();
    void Label12Click();
    // The required fields of the visible page; the first empty one gets the focus.
    bool ValidateAccountFields();

Q_SIGNALS:
    void helpRequested();
    // The settings of the account shown, ready to go to the first peer under the description
    // "EMail".
    void accountSettingsReady(const QByteArray &stream);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Binding
    {
        QLineEdit *edit;
        const char *field;
    };
    // The record's values into the bound controls.
    void showRecord();
    // The unbound user names and passwords from the record shown.
    void showUnboundFields();
    // The bound controls' texts into the record being edited; the table refuses what does not
    // fit, naming the field.
    void writeBoundFields();
    void boundEdited(const Binding &binding);
    void authTypeChosen();
    void clearLoginChosen();
    // Puts the shown record into editing unless it is already edited or new; false when there
    // is no record to edit.
    bool startEditing();
    bool hasRecord() const;

    MailSession &m_session;
    QList<Binding> m_bindings;
    bool m_filling = false;
    // The password fields were typed (or copied) for the record shown, or Save is posting: only
    // then does a post store them. Moving on from a record only browsed keeps its passwords.
    bool m_passwordsTyped = false;
    bool m_saving = false;
    // The name of the record shown, as stored, and whether its clear-login box was changed.
    QString m_shownName;
    bool m_clearLoginChosen = false;
};
