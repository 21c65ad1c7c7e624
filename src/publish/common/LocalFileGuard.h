#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

// Keeps a web page's file: requests inside one folder. Pages shown or printed
// by the program (help pages, topics rendered for a PDF) are content of their
// own and may hold scripts; they may load images, style sheets and scripts
// from their folder but no other local file. Other schemes are left to the
// engine. Install it on the page with QWebEnginePage::setUrlRequestInterceptor.
class LocalFileGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit LocalFileGuard(const QString& rootFolder, QObject* parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    QString rootFolder() const { return m_root; }

    // True when the engine may load `url` for a page confined to
    // `rootFolder`: any URL that is not file:, and a file: URL whose path,
    // with links resolved, is the folder or lies below it. A folder that
    // does not exist allows no file: URL.
    static bool allows(const QString& rootFolder, const QUrl& url);

private:
    QString m_root;
};
