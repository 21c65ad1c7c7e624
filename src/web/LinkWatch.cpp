/*
 * Builds a page script that listens for clicks and the Enter key, and turns its console reports
 * back into addresses. In the page, a click on a javascript: link, or on an about: link aimed at
 * the main view, is cancelled; other trusted clicks log the token followed by the link's absolute
 * address. notedLink() undoes that format, so it needs the same token script() was given.
 * openQuestion() only fills in the prompt; nothing here keeps state or opens an address.
 */
#include "web/LinkWatch.h"

namespace {

// A click on a "javascript:" link does nothing, nor does one on an about:
// link shown in the view (the engine would show it without asking).
const char* kScript = R"JS(
(function () {
  var token = 'QP_TOKEN';
  var report = console.log.bind(console);
  function linkOf(node) {
    for (var n = node; n; n = n.parentNode) {
      var name = n.nodeName ? n.nodeName.toLowerCase() : '';
      if (name === 'a' || name === 'area')
        return n;
    }
    return null;
  }
  function hrefOf(link) {
    return (link.getAttribute('href') || link.getAttribute('xlink:href') || '').replace(/[\t\n\r]/g, '');
  }
  function note(link) {
    var href = hrefOf(link);
    try { href = new URL(href, document.baseURI).href; } catch (e) { return; }
    report(token + href);
  }
  window.addEventListener('click', function (event) {
    var link = linkOf(event.target);
    if (!link)
      return;
    var href = hrefOf(link);
    if (/^[\s\u0000-\u001f]*javascript:/i.test(href)) {
      event.preventDefault();
      return;
    }
    var target = (link.getAttribute('target') || '').toLowerCase();
    var inView = window.top === window ? (target === '' || target === '_self' || target === '_top' || target === '_parent')
                                    : (target === '_top' || (target === '_parent' && window.parent === window.top));
    if (inView && /^[\s\u0000-\u001f]*about:/i.test(href)) {
      event.preventDefault();
      return;
    }
    if (event.isTrusted)
      note(link);
  }, true);
  window.addEventListener('keydown', function (event) {
    if (!event.isTrusted || event.key !== 'Enter')
      return;
    var link = linkOf(document.activeElement);
    if (link)
      note(link);
  }, true);
})();
)JS";

}  // namespace

namespace LinkWatch {

QString script(const QString& token) {
    // The token lands inside a single-quoted JavaScript string unescaped, so it must hold no
    // quote, backslash or line break.
    return QString::fromLatin1(kScript).replace(QLatin1String("QP_TOKEN"), token);
}

QUrl notedLink(const QString& message, const QString& token) {
    // Every string starts with the empty string, so without the first test an empty token would
    // let any console message pass as a report.
    if (token.isEmpty() || !message.startsWith(token))
        return QUrl();
    // No separator follows the token: with token "ab", "abftp:x" gives "ftp:x". The script has
    // already resolved relative links, so no base address is needed here.
    return QUrl(message.mid(token.size()));
}

Prompts::Alert openQuestion(const QUrl& url) {
    Prompts::Alert alert;
    alert.icon = Prompts::Alert::Icon::Caution;
    alert.message = QStringLiteral("Open this address outside the help?");
    alert.address = url;
    alert.explanation = QStringLiteral("The link goes to your web browser or mail program with this address. "
                                       "Open it only if it is where you meant to go.");
    alert.action = QStringLiteral("Open");
    alert.cancel = QStringLiteral("Cancel");
    alert.cancelIsDefault = true;
    return alert;
}

}  // namespace LinkWatch
