/*
 * Prepares mission data for log lines. itemsForLog works on a copy of the list and sends the user
 * information through maskUserInfo, so the caller's items keep their real values; digestForLog
 * describes a text by size and hash alone.
 */
#include "tabulex/report/HMissionPrivacy.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tabulex/report/HMission.h"

namespace HMissionPrivacy {

QString maskUserInfo(const QString &userInfo)
{
    if (userInfo.isEmpty())
        return userInfo;
    const QString masked = QStringLiteral("***");
    const QJsonDocument document = QJsonDocument::fromJson(userInfo.toUtf8());
    // Text that does not parse gives a null document, which is no array either.
    if (!document.isArray())
        return masked;
    QJsonArray entries = document.array();
    for (int i = 0; i < entries.size(); ++i) {
        if (!entries.at(i).isObject()) {
            entries.replace(i, masked);
            continue;
        }
        QJsonObject entry = entries.at(i).toObject();
        if (entry.contains(QStringLiteral("value")))
            entry.insert(QStringLiteral("value"), masked);
        // entry is a copy and must be put back. [{"key":"a","value":5},7] becomes
        // [{"key":"a","value":"***"},"***"].
        entries.replace(i, entry);
    }
    return QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
}

QStringList itemsForLog(const QStringList &items)
{
    QStringList logged = items;
    // A refused record may hold fewer than eight items.
    if (logged.size() > HMission::UserInfoItem)
        logged[HMission::UserInfoItem] = maskUserInfo(logged.at(HMission::UserInfoItem));
    return logged;
}

QString digestForLog(const QByteArray &text)
{
    return QString::number(text.size()) + QStringLiteral(" bytes, sha256 ")
        + QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

} // namespace HMissionPrivacy
