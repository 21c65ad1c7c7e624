#include "web/PageServer.h"

#include "core/FileHelpers.h"
#include "core/PageCharSet.h"
#include "core/SourcePaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes a page's own declaration is looked for in.
constexpr qsizetype kHeadBytes = 64 * 1024;

// Reads up to `size` bytes at `at`; fewer at the end of the file.
QByteArray readAt(int fd, qint64 at, qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(size - got), off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// The pieces the engine's detector reads a file from disk in: it decides
// on the first piece that holds a byte past ASCII, and keeps the set it
// found whatever flaws come later.
constexpr qint64 kDetectedPiece = 64 * 1024;

// The engine's detector takes a page for UTF-8 despite a few flaws: with at
// least this many characters past ASCII in its piece, and this many for
// each flaw (measured from disk: one stray byte after six such characters
// reads as UTF-8 wherever it stands, after five as windows-1252).
constexpr qint64 kUtf8CharactersForAFlaw = 6;

// Checks UTF-8 as the engine's detector meets it, a piece at a time: the
// characters past ASCII and the flaws (a byte that starts no sequence, a
// sequence cut short, an overlong form, a surrogate or a code point past
// U+10FFFF) from the start to the end of the detector's piece that holds
// the first byte past ASCII, a sequence that runs past that end included;
// later bytes are not looked at.
class Utf8Check {
public:
    void add(QByteArrayView bytes) {
        for (const char ch : bytes) {
            if (done())
                return;
            const uchar c = uchar(ch);
            ++m_seen;
            if (m_need > 0) {
                if (c >= m_low && c <= m_high) {
                    m_low = 0x80, m_high = 0xBF;
                    if (--m_need == 0)
                        ++m_characters;
                    continue;
                }
                // Cut short: a flaw, and the byte starts afresh.
                ++m_flaws;
                m_need = 0;
            }
            if (c < 0x80)
                continue;
            if (!m_wide) {
                m_wide = true;
                m_decidedAt = ((m_seen - 1) / kDetectedPiece + 1) * kDetectedPiece;
            }
            if (c >= 0xC2 && c <= 0xDF) {
                m_need = 1;
                m_low = 0x80, m_high = 0xBF;
            } else if (c >= 0xE0 && c <= 0xEF) {
                m_need = 2;
                m_low = c == 0xE0 ? 0xA0 : 0x80;
                m_high = c == 0xED ? 0x9F : 0xBF;
            } else if (c >= 0xF0 && c <= 0xF4) {
                m_need = 3;
                m_low = c == 0xF0 ? 0x90 : 0x80;
                m_high = c == 0xF4 ? 0x8F : 0xBF;
            } else {
                ++m_flaws;
            }
        }
    }
    // Read as UTF-8 by the detector: some character past ASCII, and no
    // flaw or few enough for the characters (a sequence cut where the
    // check stopped is one).
    bool readsAsUtf8() const {
        if (!m_wide)
            return false;
        const qint64 flaws = m_flaws + (m_need > 0 ? 1 : 0);
        return flaws == 0 ||
               (m_characters >= kUtf8CharactersForAFlaw && m_characters >= kUtf8CharactersForAFlaw * flaws);
    }
    // Nothing later can change the answer.
    bool done() const { return m_wide && m_seen >= m_decidedAt && m_need == 0; }

private:
    int m_need = 0;
    uchar m_low = 0x80, m_high = 0xBF;
    bool m_wide = false;
    qint64 m_characters = 0;
    qint64 m_flaws = 0;
    qint64 m_seen = 0;
    qint64 m_decidedAt = 0;
};

// An XML declaration naming an encoding at the very start, which the
// engine honours in a page as well; in a 16-bit form it names the set by
// its bytes alone.
bool xmlDeclaration(QByteArrayView head) {
    if (head.startsWith(QByteArrayView("<\0?\0x\0m\0l\0", 10)) || head.startsWith(QByteArrayView("\0<\0?\0x\0m\0l", 10)))
        return true;
    if (!head.startsWith("<?xml"))
        return false;
    const qsizetype end = head.indexOf('>');
    const QByteArrayView declaration = head.first(end < 0 ? head.size() : end);
    for (qsizetype at = declaration.indexOf("encoding"); at >= 0; at = declaration.indexOf("encoding", at + 1)) {
        qsizetype i = at + 8;
        while (i < declaration.size() && uchar(declaration[i]) <= ' ')
            ++i;
        if (i >= declaration.size() || declaration[i] != '=')
            continue;
        ++i;
        while (i < declaration.size() && uchar(declaration[i]) <= ' ')
            ++i;
        if (i < declaration.size() && (declaration[i] == '"' || declaration[i] == '\''))
            return true;
    }
    return false;
}

// The set a reply names for the file (see PageServer::replySet), reading
// it through once.
QByteArray charsetOf(int fd, bool html) {
    const QByteArray head = readAt(fd, 0, kHeadBytes);
    if (PageServer::declaresSet(head, html))
        return {};
    Utf8Check check;
    check.add(head);
    constexpr qsizetype kPiece = 256 * 1024;
    for (qint64 at = head.size(); head.size() == kHeadBytes && !check.done();) {
        const QByteArray piece = readAt(fd, at, kPiece);
        check.add(piece);
        at += piece.size();
        if (piece.size() < kPiece)
            break;
    }
    return check.readsAsUtf8() ? QByteArray("UTF-8") : QByteArray();
}

// The path of an address as text, for naming it: bytes that are not UTF-8
// stay percent-encoded.
QString shownPath(const QUrl& url) {
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    QString out;
    QByteArray run;  // decoded bytes not yet shown
    const auto flush = [&] {
        // Valid UTF-8 as text, each other byte as its escape.
        qsizetype at = 0;
        while (at < run.size()) {
            const uchar c = uchar(run[at]);
            const qsizetype length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            const QByteArray piece = length ? run.mid(at, length) : QByteArray();
            if (length && piece.size() == length && QString::fromUtf8(piece).toUtf8() == piece && c != 0) {
                out += QString::fromUtf8(piece);
                at += length;
            } else {
                out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
                ++at;
            }
        }
        run.clear();
    };
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            run += QByteArray::fromHex(encoded.mid(i + 1, 2));
            i += 2;
        } else {
            run += encoded[i];
        }
    }
    flush();
    while (out.startsWith(QLatin1Char('/')))
        out.remove(0, 1);
    return out;
}

// Where the text of a script starts after its mark and its "#!" line (a
// comment allowed only first), the line's end included; -1 when the line
// runs past the bytes and they are not the whole script.
qsizetype hashbangEnd(QByteArrayView b, bool atEnd) {
    const qsizetype start = b.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (!b.sliced(start).startsWith("#!"))
        return start;
    for (qsizetype at = start + 2; at < b.size(); ++at) {
        const QByteArrayView rest = b.sliced(at);
        if (rest.startsWith("\r\n"))
            return at + 2;
        if (b[at] == '\n' || (b[at] == '\r' && (rest.size() > 1 || atEnd)))
            return at + 1;
        if (rest.startsWith("\xE2\x80\xA8") || rest.startsWith("\xE2\x80\xA9"))
            return at + 3;
        if (!atEnd && rest.size() < 3 && (b[at] == '\r' || uchar(b[at]) >= 0x80))
            return -1;  // a line end may be cut at the end of the bytes
    }
    return atEnd ? b.size() : -1;
}

// Where a script's directive prologue stands after a scan of its first
// bytes.
enum class Prologue { Strict, Sloppy, NeedMore };

// Scans the directive prologue: strings that stand as statements of their
// own, before anything else, with white space and comments between. `atEnd`:
// the bytes are the whole script.
Prologue prologueOf(QByteArrayView b, bool atEnd) {
    qsizetype at = hashbangEnd(b, atEnd);
    if (at < 0)
        return Prologue::NeedMore;
    bool strict = false;
    // Skips white space and comments; false when they run past the bytes.
    // `newline` tells whether a line ended on the way.
    const auto skip = [&](bool& newline) {
        newline = false;
        while (at < b.size()) {
            const QByteArrayView rest = b.sliced(at);
            const char c = b[at];
            if (c == '\n' || c == '\r') {
                newline = true;
                ++at;
            } else if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
                ++at;
            } else if (rest.startsWith("\xC2\xA0") ) {
                at += 2;
            } else if (rest.startsWith("\xEF\xBB\xBF")) {
                at += 3;
            } else if (rest.startsWith("\xE2\x80\xA8") || rest.startsWith("\xE2\x80\xA9")) {
                newline = true;
                at += 3;
            } else if (rest.startsWith("//")) {
                qsizetype end = at + 2;
                while (end < b.size() && b[end] != '\n' && b[end] != '\r')
                    ++end;
                if (end == b.size())
                    return atEnd ? (at = end, true) : false;
                at = end;
            } else if (rest.startsWith("/*")) {
                const qsizetype end = b.indexOf("*/", at + 2);
                if (end < 0)
                    return atEnd ? (at = b.size(), true) : false;
                const QByteArrayView comment = b.sliced(at, end - at);
                if (comment.contains('\n') || comment.contains('\r') || comment.contains("\xE2\x80\xA8") ||
                    comment.contains("\xE2\x80\xA9"))
                    newline = true;
                at = end + 2;
            } else if (!atEnd && (rest.size() < 3 && (uchar(c) >= 0x80 || c == '/'))) {
                return false;  // a sequence cut at the end of the bytes
            } else {
                return true;
            }
        }
        return true;
    };
    for (;;) {
        bool newline = false;
        if (!skip(newline))
            return Prologue::NeedMore;
        if (at >= b.size() || (b[at] != '\'' && b[at] != '"'))
            return at >= b.size() && !atEnd ? Prologue::NeedMore : strict ? Prologue::Strict : Prologue::Sloppy;
        // A string: escapes never end it, a line end makes it no string.
        const char quote = b[at];
        const qsizetype open = at;
        bool escaped = false;
        for (++at;; ++at) {
            if (at >= b.size())
                return atEnd ? (strict ? Prologue::Strict : Prologue::Sloppy) : Prologue::NeedMore;
            const char c = b[at];
            if (c == '\\') {
                escaped = true;
                ++at;  // the escaped character, a line end too
                if (at < b.size() && b[at] == '\r' && at + 1 < b.size() && b[at + 1] == '\n')
                    ++at;
                continue;
            }
            if (c == '\n' || c == '\r')
                return strict ? Prologue::Strict : Prologue::Sloppy;
            if (c == quote)
                break;
        }
        const bool useStrict = !escaped && b.sliced(open + 1, at - open - 1) == "use strict";
        ++at;
        // A directive only when the string is the whole statement.
        if (!skip(newline))
            return Prologue::NeedMore;
        bool directive = false;
        if (at >= b.size()) {
            if (!atEnd)
                return Prologue::NeedMore;
            directive = true;
        } else if (b[at] == ';') {
            directive = true;
            ++at;
        } else if (b[at] == '}') {
            directive = true;
        } else if (newline) {
            static const QByteArrayView kGoesOn("([+-*/%.,?:=<>&|^`");
            const QByteArrayView rest = b.sliced(at);
            const bool word = rest.startsWith("in") &&
                              (rest.size() == 2 || rest.startsWith("instanceof") || !(std::isalnum(uchar(rest[2])) ||
                                                                                       rest[2] == '_' || rest[2] == '$'));
            directive = !kGoesOn.contains(b[at]) && !word;
        }
        if (!directive)
            return strict ? Prologue::Strict : Prologue::Sloppy;
        strict = strict || useStrict;
    }
}

// A worker script's or a fetch()'s reply: a range of the file, with bytes
// put in at one place of it.
class FileRange : public QIODevice {
public:
    FileRange(QFile* file, qint64 from, qint64 length, QByteArray inserted, qint64 insertAt, QObject* parent)
        : QIODevice(parent), m_file(file), m_from(from), m_length(length), m_inserted(std::move(inserted)),
          m_insertAt(std::min(insertAt, length)) {
        m_file->setParent(this);
    }
    qint64 size() const override { return m_inserted.size() + m_length; }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 at = pos();
        max = std::min(max, size() - at);
        const qint64 insertEnd = m_insertAt + m_inserted.size();
        qint64 done = 0;
        while (done < max) {
            const qint64 p = at + done;
            qint64 n = 0;
            if (p >= m_insertAt && p < insertEnd) {
                n = std::min(max - done, insertEnd - p);
                std::memcpy(data + done, m_inserted.constData() + (p - m_insertAt), size_t(n));
            } else {
                const bool before = p < m_insertAt;
                if (!m_file->seek(m_from + (before ? p : p - m_inserted.size())))
                    return done ? done : -1;
                n = m_file->read(data + done, before ? std::min(max - done, m_insertAt - p) : max - done);
                if (n < 0)
                    return done ? done : -1;
                if (n == 0)
                    break;
            }
            done += n;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile* m_file;
    qint64 m_from;
    qint64 m_length;
    QByteArray m_inserted;
    qint64 m_insertAt;
};

QString relativeUnder(const QString& folder, const QString& file) {
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (path.startsWith(prefix) && path.size() > prefix.size())
        return path.mid(prefix.size());
    return {};
}

}  // namespace

bool PageServer::declaresSet(QByteArrayView head, bool html) {
    if (head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return true;
    if (!html)
        return false;
    return xmlDeclaration(head) ||
           !PageCharSets::tagName(head.toByteArray(), PageCharSets::Labels::Engine).isEmpty();
}

QByteArray PageServer::replySet(QByteArrayView bytes, bool html) {
    if (declaresSet(bytes.first(std::min(bytes.size(), kHeadBytes)), html))
        return {};
    Utf8Check check;
    check.add(bytes);
    return check.readsAsUtf8() ? QByteArray("UTF-8") : QByteArray();
}

bool PageServer::startsStrict(QByteArrayView script) {
    return prologueOf(script, true) == Prologue::Strict;
}

QByteArray PageServer::workerPrefix(int fd, qint64* at) {
    // Reads on while the prologue goes on: a licence comment can be long.
    QByteArray head;
    for (qsizetype want = 4096;; want *= 2) {
        head += readAt(fd, head.size(), want - head.size());
        const bool atEnd = head.size() < want;
        const Prologue p = prologueOf(head, atEnd);
        if (p != Prologue::NeedMore || atEnd) {
            // Without a "#!" line the prefix goes first, before a mark too.
            const qsizetype text = hashbangEnd(head, atEnd);
            const bool hashbang = head.sliced(head.startsWith("\xEF\xBB\xBF") ? 3 : 0).startsWith("#!");
            if (at)
                *at = hashbang ? std::max<qsizetype>(0, text) : 0;
            return p == Prologue::Strict ? "'use strict';" + fetchScript() : fetchScript();
        }
    }
}

void PageServer::registerScheme() {
    if (!QWebEngineUrlScheme::schemeByName(kScheme).name().isEmpty())
        return;
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Pages read their own files with fetch and XMLHttpRequest; other
    // origins get nothing (no response allows them).
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

PageServer::PageServer(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

PageServer* PageServer::install(QWebEngineProfile* profile) {
    auto* server = new PageServer(profile);
    profile->installUrlSchemeHandler(kScheme, server);
    profile->setUrlRequestInterceptor(new FileUrlBlock(server, profile));
    QWebEngineScript fetch;
    fetch.setName(QStringLiteral("qp-fetch"));
    fetch.setSourceCode(QString::fromUtf8(fetchScript()));
    fetch.setInjectionPoint(QWebEngineScript::DocumentCreation);
    fetch.setWorldId(QWebEngineScript::MainWorld);
    fetch.setRunsOnSubFrames(true);
    profile->scripts()->insert(fetch);
    return server;
}

QByteArray PageServer::fetchScript() {
    // Made one line, so that a worker script keeps its line numbers: every
    // statement ends in ";" and nothing rests on a line end. A call for
    // another address goes to the engine's own fetch(), as before. The body
    // comes a range at a time, each asked when read; blob: workers get the
    // script too, with the page's address to resolve against.
    static const QByteArray script = QByteArray(R"js(
(function qpShim(given){
var g=self;
if(typeof g.fetch!=='function'||typeof XMLHttpRequest!=='function'||g.fetch.qpOwn)return;
var engine=g.fetch,made=URL.createObjectURL,unmade=URL.revokeObjectURL;
var base=function(){return given||(g.document&&g.document.baseURI)||g.location.href;};
var home=function(){try{var l=new URL(g.location.href);return l.protocol==='qppage:'?l:new URL(base());}catch(e){return null;}};
var own=function(a){var h=home();return !!h&&h.protocol==='qppage:'&&a.protocol==='qppage:'&&a.host===h.host;};
var abort=function(){return new DOMException('The operation was aborted.','AbortError');};
var failed=function(){return new TypeError('Failed to fetch');};
var texts={200:'OK',403:'Forbidden',404:'Not Found',405:'Method Not Allowed'};
var f=function fetch(input,init){
var req;
try{req=new Request(input instanceof Request?input:new URL(String(input),base()).href,init);}catch(e){return Promise.reject(e);}
if(!own(new URL(req.url)))return engine.apply(g,arguments);
var m=req.method,sig=req.signal,x=null,step=65536;
if(sig&&sig.aborted)return Promise.reject(abort());
if(sig)sig.addEventListener('abort',function(){if(x)x.abort();});
var get=function(from,length){return new Promise(function(resolve,reject){
x=new XMLHttpRequest();
x.open('GET',req.url,true);
x.responseType='arraybuffer';
x.setRequestHeader('X-Quillpath-Fetch',from+' '+length);
x.onload=function(){
var b=new Uint8Array(x.response||new ArrayBuffer(0)),i=b.indexOf(10);
if(i<0){reject(failed());return;}
var h=String.fromCharCode.apply(null,b.subarray(0,i)).split(' ');
resolve({status:+h[0],size:+h[1],type:x.getResponseHeader('Content-Type'),bytes:b.subarray(i+1)});};
x.onerror=function(){reject(failed());};
x.ontimeout=x.onerror;
x.onabort=function(){reject(abort());};
x.send();});};
var answer=function(status,headers,body){
var r=new Response(body,{status:status,statusText:texts[status]||'',headers:headers});
try{Object.defineProperty(r,'url',{value:req.url});Object.defineProperty(r,'type',{value:'basic'});}catch(e){}
return r;};
if(m!=='GET'&&m!=='HEAD'&&m!=='POST')return Promise.resolve(answer(405,new Headers({Allow:'GET, HEAD, POST'}),null));
return get(0,m==='HEAD'?0:step).then(function(first){
var h=new Headers();
if(first.type)h.set('Content-Type',first.type);
if(first.status!==200)return answer(first.status,h,null);
h.set('Content-Length',String(first.size));
if(m==='HEAD')return answer(200,h,null);
var at=first.bytes.length,pending=first.bytes;
var body=new ReadableStream({pull:function(c){
if(pending){var p=pending;pending=null;if(p.length)c.enqueue(p);if(at>=first.size)c.close();return;}
step=Math.min(step*2,4194304);
return get(at,step).then(function(n){
if(n.status!==200||(!n.bytes.length&&at<first.size)){c.error(failed());return;}
at+=n.bytes.length;c.enqueue(n.bytes);if(at>=first.size)c.close();},function(e){c.error(e);});},
cancel:function(){if(x)x.abort();}},{highWaterMark:0});
return answer(200,h,body);});};
f.qpOwn=true;
g.fetch=f;
if(typeof SharedWorkerGlobalScope==='function'&&g instanceof SharedWorkerGlobalScope){
var P=XMLHttpRequest.prototype,open=P.open,send=P.send,mine=new WeakSet();
P.open=function(method,u){try{if(own(new URL(u,base())))mine.add(this);else mine.delete(this);}catch(e){mine.delete(this);}return open.apply(this,arguments);};
P.send=function(){if(mine.has(this))try{this.setRequestHeader('X-Quillpath-Read','1');}catch(e){}return send.apply(this,arguments);};}
if(typeof made==='function'&&typeof Blob==='function'){
var blobs=new Map();
URL.createObjectURL=function createObjectURL(o){var u=made.apply(URL,arguments);if(o instanceof Blob)blobs.set(u,o);return u;};
URL.revokeObjectURL=function revokeObjectURL(u){blobs.delete(String(u));return unmade.apply(URL,arguments);};
var wrap=function(W){
if(typeof W!=='function')return W;
var F=function(u){
if(!new.target)return W.apply(this,arguments);
var a=Array.prototype.slice.call(arguments),b=blobs.get(String(u)),o=a[1],h=home();
if(b&&h&&h.protocol==='qppage:'){
var q=function(t){return made.call(URL,new Blob([t],{type:'text/javascript'}));};
var shim=JSON.stringify(q('('+qpShim+')('+JSON.stringify(base())+');')),copy=JSON.stringify(made.call(URL,b));
a[0]=q(o&&typeof o==='object'&&o.type==='module'?'import '+shim+';import '+copy+';':'importScripts('+shim+','+copy+');');}
return Reflect.construct(W,a,new.target);};
F.prototype=W.prototype;
Object.defineProperty(F,'name',{value:W.name});
return F;};
g.Worker=wrap(g.Worker);
g.SharedWorker=wrap(g.SharedWorker);}
})();
)js").replace('\n', "");
    return script;
}

FileUrlBlock::FileUrlBlock(PageServer* server, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_server(server) {}

void FileUrlBlock::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    const Ruling ruling = rule(url, info.resourceType());
    if (ruling.block) {
        info.block(true);
        if (m_server)
            Q_EMIT m_server->refused(url, url.toDisplayString(), PageServer::Refusal::BadAddress);
        return;
    }
    if (!ruling.workerMark.isEmpty())
        info.setHttpHeader(kWorkerHeader, ruling.workerMark);
}

FileUrlBlock::Ruling FileUrlBlock::rule(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type) {
    if (!allows(url))
        return {true, {}};
    if (url.scheme().compare(QLatin1String(PageServer::kScheme), Qt::CaseInsensitive) != 0)
        return {};
    // Set on every request, so that no page's own request passes as a worker's.
    const bool worker = type == QWebEngineUrlRequestInfo::ResourceTypeWorker ||
                        type == QWebEngineUrlRequestInfo::ResourceTypeSharedWorker;
    return {false, worker ? QByteArray("1") : QByteArray("0")};
}

bool FileUrlBlock::allows(const QUrl& url) {
    return url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0;
}

void PageServer::setRoot(const QString& name, const QString& folder) {
    m_roots.insert(name.toLower(), Root{std::make_shared<const SourceFolderReader>(folder), {}, false});
}

void PageServer::setFiles(const QString& name, const QString& folder, const QStringList& names) {
    m_roots.insert(name.toLower(), Root{std::make_shared<const SourceFolderReader>(folder),
                                        QSet<QString>(names.begin(), names.end()), true});
}

void PageServer::removeRoot(const QString& name) {
    m_roots.remove(name.toLower());
}

QUrl PageServer::urlOf(const QString& name, const QString& folder, const QString& file) {
    QString relative = relativeUnder(folder, file);
    if (relative.isEmpty())
        relative = relativeUnder(QFileInfo(folder).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
    if (relative.isEmpty() || folder.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QLatin1String(kScheme));
    url.setHost(name.toLower());
    url.setPath(QLatin1Char('/') + relative, QUrl::DecodedMode);
    return url;
}

QString PageServer::fileOf(const QString& name, const QString& folder, const QUrl& url) {
    if (url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0 ||
        url.host().compare(name, Qt::CaseInsensitive) != 0 || folder.isEmpty())
        return {};
    return QDir::cleanPath(folder + QLatin1Char('/') + url.path(QUrl::FullyDecoded));
}

QString PageServer::refusalText(const QString& path, Refusal why) {
    switch (why) {
    case Refusal::None:
        break;
    case Refusal::NotAFile:
        return QStringLiteral("\"%1\" is not a file and was left out.").arg(path);
    case Refusal::Outside:
        return QStringLiteral("\"%1\" leads outside the folder and was left out.").arg(path);
    case Refusal::Missing:
        return QStringLiteral("\"%1\" was not found and was left out.").arg(path);
    case Refusal::Unreadable:
        return QStringLiteral("\"%1\" could not be read and was left out.").arg(path);
    case Refusal::NotText:
        return QStringLiteral("\"%1\" has a name that is not UTF-8 text and was left out.").arg(path);
    case Refusal::BadAddress:
    case Refusal::NotListed:
        return QStringLiteral("\"%1\" is not an address of a file in the folder and was left out.").arg(path);
    }
    return {};
}

QUrl PageServer::stoppedLocalLoad(const QString& consoleMessage) {
    static const QLatin1String kStopped("Not allowed to load local resource: ");
    if (!consoleMessage.startsWith(kStopped))
        return {};
    const QUrl url(consoleMessage.mid(kStopped.size()).trimmed());
    return url.isLocalFile() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 ? url : QUrl();
}

QByteArray PageServer::Answer::contentType() const {
    return charset.isEmpty() ? mimeType : mimeType + "; charset=" + charset;
}

PageServer::Answer PageServer::answer(const QString& folder, const QUrl& url, const QSet<QString>* onlyNames,
                                      bool decideSet) {
    if (url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0 || folder.isEmpty()) {
        Answer a;
        if (url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) == 0)
            a.path = shownPath(url);
        return a;
    }
    return answer(SourceFolderReader(folder), url, onlyNames, decideSet);
}

PageServer::Answer PageServer::answer(const SourceFolderReader& folder, const QUrl& url,
                                      const QSet<QString>* onlyNames, bool decideSet) {
    Answer a;
    if (url.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0)
        return a;
    a.path = shownPath(url);
    // The path as bytes: the engine sends it percent-encoded, and a name
    // must read the same as text and as bytes.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.contains('\0'))
        return a;
    if (QString::fromUtf8(bytes).toUtf8() != bytes) {
        a.refusal = Refusal::NotText;
        return a;
    }
    QByteArrayList steps;
    for (const QByteArray& step : bytes.split('/')) {
        if (step == "..")
            return a;
        if (!step.isEmpty() && step != ".")
            steps << step;
    }
    const QByteArray relative = steps.join('/');
    a.path = QString::fromUtf8(relative);
    if (onlyNames && !onlyNames->contains(a.path)) {
        a.refusal = Refusal::NotListed;
        return a;
    }
    SourceFolderReader::Opened opened = SourceFolderReader::Opened::Missing;
    a.fd = folder.open(relative, &opened);
    switch (opened) {
    case SourceFolderReader::Opened::File:
        break;
    case SourceFolderReader::Opened::Missing:
        a.refusal = Refusal::Missing;
        return a;
    case SourceFolderReader::Opened::Outside:
        a.refusal = Refusal::Outside;
        return a;
    case SourceFolderReader::Opened::NotAFile:
        a.refusal = Refusal::NotAFile;
        return a;
    case SourceFolderReader::Opened::Unreadable:
        a.refusal = Refusal::Unreadable;
        return a;
    }
    static const QMimeDatabase types;
    a.mimeType = types.mimeTypeForFile(QString::fromUtf8(steps.isEmpty() ? QByteArray() : steps.last()),
                                       QMimeDatabase::MatchExtension)
                     .name()
                     .toLatin1();
    if (decideSet && (a.mimeType == "text/html" || a.mimeType == "text/plain"))
        a.charset = charsetOf(a.fd, a.mimeType == "text/html");
    a.refusal = Refusal::None;
    return a;
}

namespace {

// A header's value, its name in any letter case.
std::optional<QByteArray> header(const QMap<QByteArray, QByteArray>& headers, const char* name) {
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return std::nullopt;
}

}  // namespace

void PageServer::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const QMap<QByteArray, QByteArray> headers = job->requestHeaders();
    // fetch() asks for a range of the file, answered with its status and
    // size first: "<status> <size>\n<bytes>".
    qint64 from = -1, length = 0;
    if (const auto range = header(headers, kFetchHeader)) {
        const QList<QByteArray> parts = range->split(' ');
        bool fromOk = false, lengthOk = false;
        if (parts.size() == 2) {
            from = parts[0].toLongLong(&fromOk);
            length = parts[1].toLongLong(&lengthOk);
        }
        if (!fromOk || !lengthOk || from < 0 || length < 0) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
    }
    const bool fetched = from >= 0;
    const auto framed = [&](int status, qint64 size) {
        return QByteArray::number(status) + ' ' + QByteArray::number(size) + '\n';
    };
    const auto root = m_roots.constFind(url.host().toLower());
    if (root == m_roots.constEnd()) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        Q_EMIT refused(url, shownPath(url), Refusal::BadAddress);
        return;
    }
    // A file is read whatever the method, as a server of files answers;
    // HEAD gets no body. Nothing here writes.
    const QByteArray method = job->requestMethod();
    if (method != "GET" && method != "HEAD" && method != "POST") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const Answer a = answer(*root->folder, url, root->listed ? &root->onlyNames : nullptr, from <= 0);
    if (a.fd < 0) {
        Q_EMIT refused(url, a.path, a.refusal);
        if (fetched) {
            auto* reply = new QBuffer(job);
            reply->setData(framed(a.refusal == Refusal::Missing || a.refusal == Refusal::NotListed ? 404 : 403, 0));
            reply->open(QIODevice::ReadOnly);
            job->reply("text/plain", reply);
            return;
        }
        job->fail(a.refusal == Refusal::Missing ? QWebEngineUrlRequestJob::UrlNotFound
                                                : QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    auto* file = new QFile(job);
    if (!file->open(a.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(a.fd);
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        Q_EMIT refused(url, a.path, Refusal::Unreadable);
        return;
    }
    const qint64 size = file->size();
    const auto send = [&](const QByteArray& type, QByteArray prefix, qint64 start, qint64 count,
                          qint64 prefixAt = 0) {
        auto* reply = new FileRange(file, start, count, std::move(prefix), prefixAt, job);
        reply->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        job->reply(type, reply);
    };
    if (fetched) {
        const qint64 start = std::min(from, size);
        send(a.contentType(), framed(200, size), start, method == "HEAD" ? 0 : std::min(length, size - start));
        return;
    }
    // A worker's own script gets the fetch() script first. Shared workers
    // ask past the request filter: their scripts carry no mark, and their
    // own reads carry the read mark the fetch() script adds.
    const auto mark = header(headers, FileUrlBlock::kWorkerHeader);
    const bool script = a.mimeType == "application/javascript" || a.mimeType == "text/javascript";
    const bool worker = mark ? *mark == "1" : script && !header(headers, kReadHeader);
    if (worker && method == "GET") {
        qint64 at = 0;
        QByteArray prefix = workerPrefix(a.fd, &at);
        send(a.mimeType, std::move(prefix), 0, size, at);
        return;
    }
    send(a.contentType(), {}, 0, method == "HEAD" ? 0 : size);
}
