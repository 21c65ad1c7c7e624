#pragma once

#include <QString>
#include <QUrl>

// Decides what becomes of each navigation of a page the program shows:
// whether it loads, leaves for the system browser, runs as a script link
// or is refused. Pages are untrusted: a page's own scripts navigate as if a
// link were clicked, so only a link the user clicked a moment ago (noted by
// the program's own script in the page, from a trusted click or Return)
// may leave the program, and only once the user has confirmed its address
// (see LinkWatch); pages load only from one root of the page server.
//
// No engine and no clock inside: the caller passes the time in
// milliseconds on a clock of its choice.
class NavigationRule {
public:
    // What an address is, by its form alone.
    enum class Kind {
        Page,      // a file: address or a relative one
        External,  // http, https, ftp, mailto
        Script,    // holds the script marker
        Other,     // any other scheme (the page server's addresses among them)
    };
    static Kind kindOf(const QUrl& url, const QString& scriptMarker);

    enum class Navigation {
        LinkClicked,  // a link followed in the page (or a script acting like one)
        NewWindow,    // a link with a target of its own
        Other,        // typed, reloads, redirects, form posts, history
    };

    enum class Answer {
        Load,      // the view loads it
        Open,      // handed to the system browser once the user confirms it
        Run,       // a script link: its text goes to the script hook
        Explain,   // the user clicked something that cannot be opened: say why
        Refuse,    // nothing happens
    };

    struct Request {
        QUrl url;
        Navigation navigation = Navigation::Other;
        bool mainFrame = true;
        qint64 nowMs = 0;
    };

    // How long a trusted click stands for the navigation it starts.
    static constexpr qint64 kUserClickMs = 1500;

    explicit NavigationRule(QString scriptMarker = QString());

    // Pages load from root `name` of the page server, which serves `folder`.
    void setRoot(const QString& name, const QString& folder);
    // The file an address names under the root; empty when it is not one
    // of the root's addresses.
    QString fileOf(const QUrl& url) const;

    // The user clicked the link to `url` (or pressed Return on it) at `nowMs`.
    void noteUserLink(const QUrl& url, qint64 nowMs);
    // The program is about to show text of its own: the next main-frame
    // data: address is that text.
    void expectOwnText() { m_ownText = true; }
    // A main-frame load ended: a data: address from now on is no longer
    // the program's own text.
    void loadEnded() { m_ownText = false; }

    // The answer for one navigation. A user's click matching `url` is used
    // up by it.
    Answer decide(const Request& request);

private:
    bool takeUserClick(const QUrl& url, qint64 nowMs);

    QString m_scriptMarker;
    QString m_rootName;
    QString m_folder;
    QString m_clickedLink;
    qint64 m_clickedAt = 0;
    bool m_ownText = false;
};
