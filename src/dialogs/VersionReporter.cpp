/*
 * Runs one version check at a time. CheckForUpdate sends a GET, and finished() turns the network's
 * outcome into Event_PageReceived or Event_Error, which emit the signals. A received page passes
 * through ClearCache, ParseXMLData and CompareVersions in that order, and the last one's verdict
 * travels in PageReceived. m_reply marks the request that still counts, so clearing it is how a
 * request is given up. The values read stay in the public fields, where GetCurrentVersion and the
 * Visit methods find them after the signal.
 */
#include "dialogs/VersionReporter.h"

#include "core/AppVersion.h"
#include "core/ExternalUrl.h"
#include "core/QPGlobals.h"
#include "core/SystemHelpers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <limits>

namespace {

// Keep this in lower case: it is searched for in a lower-cased copy of the body. The match is
// otherwise literal, so a declaration with single quotes or other spacing does not count.
const QByteArray kDeclaration = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");

// A missing attribute yields pugixml's empty value, so the caller gets an empty string and
// readNumber makes 0 of it.
QString attributeText(const pugi::xpath_node& found, const char* name) {
    return QString::fromUtf8(found.node().attribute(name).value());
}

void openPage(const QString& address) {
    ExternalUrl::open(address.isEmpty() ? QPGlobals::productpageurl : address);
}

}  // namespace

VersionReporter::VersionReporter(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)) {
    // The order must follow the members of Version: major, minor, bug, stage, nonrel.
    running = {AppVersion::MajorVersion, AppVersion::MinorVersion, AppVersion::BugVersion,
               AppVersion::StageCode, AppVersion::NonReleaseVersion};
}

VersionReporter::~VersionReporter() {
    // Cuts the connection first, so that no reply can call finished() on a half-destroyed object.
    abort();
}

void VersionReporter::abort() {
    if (!m_reply)
        return;
    // QNetworkReply::abort() emits finished() before it returns. Clearing m_reply and
    // disconnecting come first, so the abandoned request reports nothing.
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    // Deleted later and not at once, because abort() may be running inside a call that came from
    // this reply.
    reply->deleteLater();
}

void VersionReporter::CheckForUpdate(const QString& url) {
    abort();
    QNetworkRequest request{QUrl(url)};
    // When the time-out strikes, Qt aborts the reply with OperationCanceledError, which finished()
    // words as a server that did not answer in time.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    // The lambda carries its own reply, so finished() can tell an old request from the one in
    // m_reply.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void VersionReporter::finished(QNetworkReply* reply) {
    if (reply != m_reply)
        return;
    // Cleared before the outcome is reported: a slot that starts another check from the signal
    // then finds busy() false, and its abort() leaves this reply alone.
    m_reply = nullptr;
    reply->deleteLater();
    // Every answer that carries an HTTP status is a completion, whatever the
    // status; a time-out or a failed connection carries none.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        Event_PageReceived(reply->url().toString(), status.toInt(), reply->readAll());
    else if (reply->error() == QNetworkReply::OperationCanceledError)
        // Only the transfer time-out cancels a request that is still ours.
        Event_Error(static_cast<int>(reply->error()),
                    QStringLiteral("The server did not answer in time"));
    else
        Event_Error(static_cast<int>(reply->error()), reply->errorString());
}

void VersionReporter::Event_Error(int code, const QString& reason) {
    Q_EMIT Error(QStringLiteral("The requested URL could not be reached. Error: ") +
                     (reason.isEmpty() ? QString::number(code) : reason),
                 QStringLiteral("Make sure you have an active Internet connection and that the "
                                "requested URL is valid. If so, then please try again later."));
}

void VersionReporter::Event_PageReceived(const QString& /*url*/, int /*status*/,
                                         const QByteArray& body) {
    // Stays false for a body without the declaration, such as an HTML error page: that ends as
    // PageReceived(false), not as Error.
    bool outcome = false;
    try {
        // Emptied before anything is examined, so values from an earlier answer cannot pass for
        // this one's. The stored document is not touched here.
        ClearCache();
        if (body.toLower().contains(kDeclaration)) {
            auto doc = std::make_shared<pugi::xml_document>();
            // The document is built in a local and moved to mRawXMLData only after it has loaded,
            // so a malformed body never replaces the stored one. load_buffer makes its own copy,
            // so the document does not depend on the body's lifetime.
            if (!doc->load_buffer(body.constData(), static_cast<size_t>(body.size()))) {
                Q_EMIT Error(QStringLiteral("XML Error in VersionReporter.PageReceived"),
                             QStringLiteral("Make sure the info being retrieved is a valid XML "
                                            "document."));
                return;
            }
            mRawXMLData = std::move(doc);
            outcome = ParseXMLData() && CompareVersions();
        }
    } catch (const std::exception&) {
        Q_EMIT Error(QStringLiteral("An Unknown Error in VersionReporter.PageReceived"),
                     QStringLiteral("Please report this error to the software developer."));
        return;
    }
    Q_EMIT PageReceived(outcome);
}

void VersionReporter::ClearCache() {
    // The resting state is version 0.0.0 at stage 3, the same values ParseXMLData sets when the
    // file has no Version element.
    mVersionMajor = 0;
    mVersionMinor = 0;
    mVersionBug = 0;
    mVersionStage = 3;
    mVersionNonRelease = 0;
    mReleaseDate.clear();
    mURLDownload.clear();
    mURLProductPage.clear();
    mRequirements.clear();
}

// Reads an optional sign and the digits after leading white space, and ignores the rest: "12b"
// gives 12, " -3" gives -3, "b4" gives 0. Numbers beyond the range of int are clamped, so
// "99999999999" gives 2147483647 and does not wrap round to a small or negative version.
int VersionReporter::readNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qlonglong value = m.captured(1).toLongLong(&ok);
    if (!ok)  // more digits than a 64-bit number holds
        return m.captured(1).startsWith(QLatin1Char('-')) ? std::numeric_limits<int>::min()
                                                          : std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp<qlonglong>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

bool VersionReporter::ParseXMLData() {
    if (!mRawXMLData)
        return false;
    try {
        const pugi::xml_document& doc = *mRawXMLData;
        // A document without this section is no error here: the caller gets false and the cleared
        // fields stand.
        if (!doc.select_node("VersionReporter/Mac"))
            return false;
        // The first matching node counts. With major="2" minor="1" and nothing else, the version
        // reads as 2.1.0 at stage 0, since each absent attribute becomes 0.
        if (const pugi::xpath_node v = doc.select_node("VersionReporter/Mac/Version")) {
            mVersionMajor = readNumber(attributeText(v, "major"));
            mVersionMinor = readNumber(attributeText(v, "minor"));
            mVersionBug = readNumber(attributeText(v, "bug"));
            mVersionStage = readNumber(attributeText(v, "stage"));
            mVersionNonRelease = readNumber(attributeText(v, "nonrel"));
        } else {
            mVersionMajor = mVersionMinor = mVersionBug = mVersionNonRelease = 0;
            mVersionStage = 3;
        }
        const pugi::xpath_node release = doc.select_node("VersionReporter/Mac/Release");
        mReleaseDate = release ? attributeText(release, "date") : QString();
        const pugi::xpath_node download = doc.select_node("VersionReporter/Mac/Download");
        mURLDownload = download ? attributeText(download, "url") : QString();
        const pugi::xpath_node product = doc.select_node("VersionReporter/Mac/Product");
        mURLProductPage = product ? attributeText(product, "url") : QString();
        const pugi::xpath_node needs = doc.select_node("VersionReporter/Mac/Requires");
        mRequirements = needs ? attributeText(needs, "text") : QString();
        return true;
    } catch (const pugi::xpath_exception&) {
        Q_EMIT Error(QStringLiteral("XML Error in VersionReporter.ParseXMLData"),
                     QStringLiteral("Make sure the retrieved XML document is in VersionReporter "
                                    "format."));
    } catch (const std::exception&) {
        Q_EMIT Error(QStringLiteral("An Unknown Error in VersionReporter.ParseXMLData"),
                     QStringLiteral("Please report this error to the software developer."));
    }
    return false;
}

// The first field that differs decides, from major down to nonrel. Running 2.2.0 stage 2 nonrel 4
// against published 2.2.0 stage 3 nonrel 0 stops at the stage, 2 < 3, and gives true, although
// nonrel is lower in the published one. Both arrays must keep the same order.
bool VersionReporter::CompareVersions() const {
    const int published[] = {mVersionMajor, mVersionMinor, mVersionBug, mVersionStage,
                             mVersionNonRelease};
    const int own[] = {running.major, running.minor, running.bug, running.stage, running.nonrel};
    for (int i = 0; i < 5; ++i)
        if (own[i] != published[i])
            return own[i] < published[i];
    // Equal in all five fields: not newer.
    return false;
}

QString VersionReporter::GetCurrentVersion() const {
    return QPGlobals::GetAppVersion(mVersionMajor, mVersionMinor, mVersionBug, mVersionStage,
                                    mVersionNonRelease);
}

void VersionReporter::VisitDownloadPage() {
    openPage(mURLDownload);
}

void VersionReporter::VisitProductPage() {
    openPage(mURLProductPage);
}
