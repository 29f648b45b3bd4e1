#pragma once
// What of a mission record may go into a log file: the user information
// (item 7) carries the caller's values (names, account numbers, tokens), so
// logs show each "value" as "***" and keep the keys and data types, which
// are enough to follow a mission. Pure functions, any thread.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace HMissionPrivacy {

// The logged form of a user information text: a JSON array of objects
// gets "***" for every "value" member (compact JSON); any other non-empty
// text, which may hold anything, becomes "***" whole; empty stays empty.
QString maskUserInfo(const QString &userInfo);

// The items of a record as they are logged: item 7 masked, the rest as is.
QStringList itemsForLog(const QStringList &items);

// How a mission text that was refused is logged: its size and SHA-256,
// "<n> bytes, sha256 <hex>". Its content may be anything (a linked file's
// included), so none of it reaches the log.
QString digestForLog(const QByteArray &text);

} // namespace HMissionPrivacy
