#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Hands web and mail addresses that the editors show to the system. Only
// http, https, ftp and mailto addresses are opened; anything else is refused
// with a message.
namespace ExternalUrl {

// The address of an e-mail field: "mailto:" and the address percent-encoded,
// "@" kept.
QString mailtoAddress(const QString& email);

// True when text is an address with an allowed scheme.
bool isAllowed(const QString& text);

// Opens text when it is allowed; otherwise tells the user and returns false.
bool open(const QString& text);

// What open() hands an allowed address to: QDesktopServices::openUrl unless
// a test replaced it.
std::function<bool(const QUrl&)>& opener();

}  // namespace ExternalUrl
