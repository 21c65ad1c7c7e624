#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <pugixml.hpp>

class QNetworkAccessManager;

// The update-check client: fetches the version file over HTTP, reads the
// published version and its page addresses, compares that version with the
// running program's and reports through PageReceived or Error.
//
// The version file: an XML declaration, a root `VersionReporter` whose `Mac`
// section holds `Version` (major, minor, bug, stage, nonrel), `Release`
// (date), `Download` (url), `Product` (url) and `Requires` (text).
class VersionReporter : public QObject {
    Q_OBJECT
public:
    struct Version {
        int major = 0;
        int minor = 0;
        int bug = 0;
        int stage = 3;  // 0 development, 1 alpha, 2 beta, 3 final
        int nonrel = 0;
    };

    explicit VersionReporter(QObject* parent = nullptr);
    ~VersionReporter() override;

    int mVersionMajor = 0;
    int mVersionMinor = 0;
    int mVersionBug = 0;
    int mVersionStage = 0;
    int mVersionNonRelease = 0;
    QString mReleaseDate;
    QString mURLDownload;
    QString mURLProductPage;
    QString mRequirements;
    std::shared_ptr<pugi::xml_document> mRawXMLData;

    // The version compared against: the running program's unless a test
    // sets another.
    Version running;
    // The transfer time-out of a request, in milliseconds.
    int timeoutMs = 30000;

    // A completed request (any HTTP status) and a failed one (the network's
    // own words for the failure; the code when it gives none).
    void Event_PageReceived(const QString& url, int status, const QByteArray& body);
    void Event_Error(int code, const QString& reason = QString());

    // Starts a GET of the address and returns at once; a request still under
    // way is abandoned, so only the newest answer is reported.
    void CheckForUpdate(const QString& url);
    // Abandons the request under way, if any; nothing is reported for it.
    void abort();
    bool busy() const { return m_reply != nullptr; }

    // Open the file's download or product page through the web-address
    // opener; an empty address opens the program's product page.
    void VisitDownloadPage();
    void VisitProductPage();

    // True when the version read is newer than `running`.
    bool CompareVersions() const;
    // The version read, as text: 2.1, 2.1.3, 2.2b4, 3.0d12.
    QString GetCurrentVersion() const;

    // The number a version attribute's text begins with; 0 when none.
    static int readNumber(const QString& text);

Q_SIGNALS:
    void PageReceived(bool newer);
    void Error(const QString& message, const QString& explanation);

protected:
    void ClearCache();
    bool ParseXMLData();

private:
    void finished(QNetworkReply* reply);

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
};
