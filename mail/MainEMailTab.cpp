// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: the mail accounts of the EMail tab, the account box and the Setup button.
#include "core/CorvanoProM.h"

#include "platform/services/HandlerGuard.h"

void TCorvanoPro1::connectMail()
{
    connect(CMBACCOUNTS, &QComboBox::currentIndexChanged, this,
            guarded(this, &TCorvanoPro1::CMBACCOUNTSChange));
    connect(EMSetup, &QPushButton::clicked, this, guarded(this, &TCorvanoPro1::EMSetupClick));
    connect(&m_mail, &MailSession::senderChanged, this, [this](const QString &address) {
        FROM_EMAIL = address;
        Edit16->setText(address);
    });
}

void TCorvanoPro1::InitPasswordTables()
{
    m_mail.InitPasswordTables();
}

QString TCorvanoPro1::ConvertPassword(const QString &WrkPass) const
{
    return m_mail.ConvertPassword(WrkPass);
}

QString TCorvanoPro1::UnConvertPassword(const QString &WrkPass) const
{
    return m_mail.UnConvertPassword(WrkPass);
}

void TCorvanoPro1::FillAccountBox()
{
    if (ClientDataSet10.RecordCount() < 1)
        return;
    const int nameField = ClientDataSet10.fieldIndex(QStringLiteral("AccountName"));
    {
        const QSignalBlocker blocker(CMBACCOUNTS);
        CMBACCOUNTS->clear();
        for (ClientDataSet10.First(); !ClientDataSet10.Eof(); ClientDataSet10.Next())
            CMBACCOUNTS->addItem(ClientDataSet10.field(nameField).toString());
        CMBACCOUNTS->setCurrentIndex(0);
    }
    ClientDataSet10.First();
    SelectMailAccount(ClientDataSet10.field(nameField).toString().trimmed());
}

void TCorvanoPro1::SelectMailAccount(const QString &name)
{
    SKIP_FLG = true;
    try {
        m_mail.SelectMailAccount(ClientDataSet10, name);
    } catch (...) {
        SKIP_FLG = false;
        throw;
    }
    SKIP_FLG = false;
}

void TCorvanoPro1::CMBACCOUNTSChange()
{
    if (CMBACCOUNTS->count() == 0 || SKIP_FLG)
        return;
    const QString name = CMBACCOUNTS->currentText().trimmed();
    if (name.isEmpty())
        return;
    SelectMailAccount(name);
    Memo1->clear();
}

void TCorvanoPro1::EMSetupClick()
{
    Q_EMIT mailSetupRequested();
}
