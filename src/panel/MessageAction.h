#pragma once
// A button offered under a panel message: its title and the address it opens with the system's
// default handler (a settings page).

#include <QMetaType>
#include <QString>
#include <QUrl>

struct MessageAction
{
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QUrl url MEMBER url)

public:
    QString title;
    QUrl url;
    bool operator==(const MessageAction &) const = default;
};
