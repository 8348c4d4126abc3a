#include "site/SiteAddress.h"

#include "site/SiteText.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace {

// A typed address read as far as it goes.
struct Reading {
    enum Problem { none, empty, noScheme, notWeb, noHost, badHost, controlInHost, controlInAddress, notIPv4, badPort } problem = empty;
    QUrl url;            // when problem is none: valid, http or https, with a host
    QString scheme;      // as typed, lower case
    QString authority;   // as typed: what stands between "//" and the path; for controlIn…, the part quoted, controls and all
    QString port;        // as typed, after the host's ":"
    QString leftOut;     // the query and fragment as typed ("?a=1#top"), which pages leave out
    bool userInfo = false;   // a user name (and password) before the host, which pages leave out
};

// A character an address can't hold: a control character (tabs and line
// breaks included), a line or paragraph separator, a noncharacter or a lone surrogate.
bool isDropped(QStringView character) { return SiteText::holdsAddressControl(character.toString()); }

// The length in UTF-16 units of the character at `i`: 2 for a surrogate pair, else 1.
qsizetype unitsAt(QStringView text, qsizetype i) {
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
}

// The typed address without what it can't hold and without white space at its
// ends (SiteText::cleanAddress), and where each kept character stood in it.
struct Cleaned {
    QString text;
    QList<qsizetype> typedAt;   // typedAt[i]: the index in the typed text of text[i]
};

Cleaned cleaned(const QString &typed) {
    Cleaned kept;
    for (qsizetype i = 0; i < typed.size();) {
        const qsizetype units = unitsAt(typed, i);
        const auto character = QStringView(typed).mid(i, units);
        if (!isDropped(character)) {
            kept.text += character;
            for (qsizetype u = 0; u < units; ++u) kept.typedAt.append(i + u);
        }
        i += units;
    }
    qsizetype start = 0, end = kept.text.size();
    while (start < end && kept.text.at(start).isSpace()) ++start;
    while (end > start && kept.text.at(end - 1).isSpace()) --end;
    kept.text = kept.text.mid(start, end - start);
    kept.typedAt = kept.typedAt.mid(start, end - start);
    return kept;
}

bool holdsDropped(QStringView typed) {
    for (qsizetype i = 0; i < typed.size(); i += unitsAt(typed, i))
        if (isDropped(typed.mid(i, unitsAt(typed, i)))) return true;
    return false;
}

// An authority's parts: a user name and password before the host, the host, a port after it.
struct AuthorityParts {
    QStringView host;
    QString port;
    bool userInfo = false;
};

AuthorityParts partsOf(QStringView authority) {
    AuthorityParts parts;
    if (const auto at = authority.lastIndexOf(u'@'); at >= 0) {
        authority = authority.mid(at + 1);
        parts.userInfo = true;
    }
    const auto colon = authority.lastIndexOf(u':');
    if (colon >= 0 && (!authority.startsWith(u'[') || authority.at(colon - 1) == u']')) {
        parts.port = authority.mid(colon + 1).toString();
        authority = authority.left(colon);
    }
    parts.host = authority;
    return parts;
}

// A host whose last label is a number is an IPv4 address, as browsers read
// it: QUrl writes every valid one as four decimal numbers.
bool endsInNumber(QStringView host) {
    if (host.endsWith(u'.')) host.chop(1);
    const auto label = host.mid(host.lastIndexOf(u'.') + 1);
    static const QRegularExpression number(QStringLiteral("^(?:[0-9]+|0[xX][0-9A-Fa-f]*)$"));
    return number.match(label).hasMatch();
}

bool isDottedQuad(const QString &host) {
    static const QRegularExpression quad(QStringLiteral("^(?:(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}"
                                                        "(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$"));
    return quad.match(host).hasMatch();
}

// A host name of letters, digits and hyphens between dots (a final dot may stand).
bool isHostName(const QString &host) {
    static const QRegularExpression name(QStringLiteral("^[a-z0-9-]{1,63}(?:\\.[a-z0-9-]{1,63})*\\.?$"));
    return host.size() <= 254 && name.match(host).hasMatch();
}

// The one reading of a typed address: what SiteAddress writes and what the
// field and the build say both come from it.
Reading read(const QString &websiteURL) {
    Reading reading;
    const auto kept = cleaned(websiteURL);
    const auto &text = kept.text;
    if (text.isEmpty()) return reading;
    static const QRegularExpression start(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*)://([^/\\\\?#]*)"));
    const auto match = start.match(text);
    if (!match.hasMatch()) {
        reading.problem = Reading::noScheme;
        return reading;
    }
    reading.scheme = match.captured(1).toLower();
    reading.authority = match.captured(2);
    if (reading.scheme != u"http" && reading.scheme != u"https") {
        reading.problem = Reading::notWeb;
        return reading;
    }
    auto rest = text.mid(match.capturedEnd(0));
    const auto cut = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0) {
        reading.leftOut = rest.mid(cut);
        rest.truncate(cut);
    }
    rest.replace(u'\\', u'/');   // as a browser reads a web address
    // The host without user information and port, as typed.
    const auto parts = partsOf(reading.authority);
    const auto host = parts.host;
    reading.port = parts.port;
    reading.userInfo = parts.userInfo;
    if (host.isEmpty()) {
        reading.problem = Reading::noHost;
        return reading;
    }
    // Where the scheme, "://" and the host stood in the typed text. Leaving a
    // control character out of any of them would make another address than
    // the one typed: such an address is refused, and quoted as typed.
    const qsizetype typedStart = kept.typedAt.first();
    const qsizetype hostFrom = kept.typedAt.at(match.capturedStart(2) - 1) + 1;   // just after "//"
    const qsizetype hostTo = match.capturedEnd(2) < text.size() ? kept.typedAt.at(match.capturedEnd(2)) : kept.typedAt.last() + 1;
    const auto typedAuthority = websiteURL.mid(hostFrom, hostTo - hostFrom);
    if (holdsDropped(typedAuthority)) {
        const auto typedHost = partsOf(typedAuthority).host;
        reading.problem = holdsDropped(typedHost) ? Reading::controlInHost : Reading::controlInAddress;
        reading.authority = reading.problem == Reading::controlInHost ? typedHost.toString() : typedAuthority;
        return reading;
    }
    if (holdsDropped(QStringView(websiteURL).mid(typedStart, hostFrom - typedStart))) {
        reading.problem = Reading::controlInAddress;
        reading.authority = websiteURL.mid(typedStart, hostTo - typedStart);
        return reading;
    }
    // The path, up to any query or fragment (which pages leave out whole): a
    // browser drops only tabs and line breaks from it, so any other character
    // an address can't hold is refused, not left out.
    const qsizetype pathTo = cut >= 0 ? kept.typedAt.at(match.capturedEnd(0) + cut) : kept.typedAt.last() + 1;
    const auto typedPath = QStringView(websiteURL).mid(hostTo, std::max<qsizetype>(0, pathTo - hostTo));
    for (qsizetype i = 0; i < typedPath.size(); i += unitsAt(typedPath, i)) {
        const auto character = typedPath.mid(i, unitsAt(typedPath, i));
        if (isDropped(character) && character != u"\t" && character != u"\r" && character != u"\n") {
            reading.problem = Reading::controlInAddress;
            reading.authority = typedPath.toString();
            return reading;
        }
    }
    static const QRegularExpression portNumber(QStringLiteral("^[0-9]{0,5}$"));
    if (!portNumber.match(reading.port).hasMatch() || reading.port.toInt() > 65535 || (!reading.port.isEmpty() && reading.port.toInt() == 0)) {
        reading.problem = Reading::badPort;
        return reading;
    }
    const QUrl url(reading.scheme + QStringLiteral("://") + reading.authority + rest, QUrl::TolerantMode);
    const auto ascii = url.host(QUrl::EncodeUnicode);
    const bool bracketed = host.startsWith(u'[');
    // Brackets hold an IPv6 address only: browsers refuse the future forms ("[v1.x]").
    const bool ipv6 = ascii.contains(u':') && !ascii.startsWith(u'v', Qt::CaseInsensitive);
    if (!url.isValid() || ascii.isEmpty() || (bracketed && !ipv6) ||
        (!bracketed && !endsInNumber(ascii) && !isHostName(ascii))) {
        reading.problem = Reading::badHost;
        reading.authority = host.toString();
        return reading;
    }
    if (!bracketed && endsInNumber(ascii) && !isDottedQuad(ascii)) {
        // "1.2.3.4." is the address 1.2.3.4; anything else that ends in a number is no address.
        const QUrl withoutDot(QStringLiteral("http://") + ascii.chopped(ascii.endsWith(u'.') ? 1 : 0));
        if (!ascii.endsWith(u'.') || !isDottedQuad(withoutDot.host())) {
            reading.problem = Reading::notIPv4;
            reading.authority = host.toString();
            return reading;
        }
        reading.url = url;
        reading.url.setHost(withoutDot.host());
        reading.problem = Reading::none;
        return reading;
    }
    reading.url = url;
    reading.problem = Reading::none;
    return reading;
}

// The path as a browser resolves it: "." and ".." segments gone, and every
// character RFC 3986 doesn't allow in a path percent-encoded.
QString resolvedPath(const QString &encoded) {
    QStringList kept;
    const auto segments = encoded.split(u'/');
    for (qsizetype i = 1; i < segments.size(); ++i) {   // the path starts with "/"
        const auto &segment = segments.at(i);
        const bool last = i + 1 == segments.size();
        if (segment == u"." || segment == u"..") {
            if (segment == u".." && !kept.isEmpty()) kept.removeLast();
            if (last) kept.append(QString());   // "/a/.." is the folder "/"
            continue;
        }
        kept.append(segment);
    }
    QString path = u'/' + kept.join(u'/');
    static const QByteArray allowed = QByteArrayLiteral("!$&'()*+,;=:@/%-._~");
    QString written;
    written.reserve(path.size());
    for (const QChar c : path) {
        if (c.unicode() < 0x80 && (std::isalnum(c.unicode()) || allowed.contains(char(c.unicode())))) written += c;
        else written += QString::fromLatin1(QUrl::toPercentEncoding(QString(c)));
    }
    return written;
}

// A path inside the site with every segment percent-encoded: only letters,
// digits and "-._~" stand as they are.
QString encodedPath(QStringView path) {
    QStringList segments;
    for (const auto segment : path.split(u'/')) segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment.toString())));
    return segments.join(u'/');
}

// The site's folder: a path that ends in a page's file ("/app/index.html")
// names the folder that holds it, as a browser resolves the pages' links.
bool isPageFile(QStringView segment) {
    return segment.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive) || segment.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive);
}

QString folderOf(const QString &path) {
    const auto slash = path.lastIndexOf(u'/');
    return isPageFile(QStringView(path).mid(slash + 1)) ? path.left(slash + 1) : path;
}

// The page file that ends a usable address, when it isn't the folder's own index.html.
QString otherPageFile(const Reading &reading) {
    const auto path = resolvedPath(reading.url.path(QUrl::FullyEncoded));
    const auto file = path.mid(path.lastIndexOf(u'/') + 1);
    if (!isPageFile(file) || file.compare(QStringLiteral("index.html"), Qt::CaseInsensitive) == 0 ||
        file.compare(QStringLiteral("index.htm"), Qt::CaseInsensitive) == 0)
        return {};
    return QUrl::fromPercentEncoding(file.toUtf8());
}

// Typed text as a message shows it: every character an address can't hold
// written as its code ("\\u0001"), so an invisible one can be seen and found.
QString visible(QStringView typed) {
    QString shown;
    for (qsizetype i = 0; i < typed.size();) {
        const qsizetype units = unitsAt(typed, i);
        const auto character = typed.mid(i, units);
        if (!isDropped(character)) {
            shown += character;
        } else {
            const char32_t code = units == 2 ? QChar::surrogateToUcs4(character.at(0), character.at(1)) : character.at(0).unicode();
            shown += (code > 0xFFFF ? QStringLiteral("\\U") : QStringLiteral("\\u")) +
                     QString::number(code, 16).toUpper().rightJustified(code > 0xFFFF ? 8 : 4, u'0');
        }
        i += units;
    }
    return shown;
}

// A part of the typed address quoted in a message, cut short in its middle
// (the field shows it whole, and a long word would widen the form), with
// control characters shown.
QString quoted(const QString &part) {
    constexpr qsizetype longest = 40;
    if (part.size() <= longest) return u'\u201c' + visible(part) + u'\u201d';
    qsizetype head = longest / 2, tail = longest / 2;   // never half a surrogate pair
    if (part.at(head - 1).isHighSurrogate()) --head;
    if (part.at(part.size() - tail).isLowSurrogate()) --tail;
    return u'\u201c' + visible(QStringView(part).left(head)) + u'\u2026' + visible(QStringView(part).right(tail)) + u'\u201d';
}

// Why a reading names no pages, in one sentence; nothing when it names pages or is empty.
std::optional<QString> reasonOf(const Reading &reading) {
    switch (reading.problem) {
    case Reading::empty:
    case Reading::none: return std::nullopt;
    case Reading::noScheme: return QStringLiteral("Start the address with https:// (or http://): pages need a full address.");
    case Reading::notWeb:
        return QStringLiteral("Use an https:// (or http://) address: a %1 address can't name web pages.").arg(quoted(reading.scheme + u':'));
    case Reading::noHost: return QStringLiteral("The address has no host name, such as myapp.example.com.");
    case Reading::badHost:
        return QStringLiteral("%1 can't be a host name: a host name has letters, digits, hyphens and dots only.").arg(quoted(reading.authority));
    case Reading::controlInHost:
        return QStringLiteral("%1 can't be a host name: it holds a control character, and leaving it out would name another host.")
            .arg(quoted(reading.authority));
    case Reading::controlInAddress:
        return QStringLiteral("%1 holds a control character, and leaving it out would name another address.").arg(quoted(reading.authority));
    case Reading::notIPv4:
        return QStringLiteral("%1 can't be an IPv4 address: an IPv4 address is four numbers from 0 to 255, such as 192.0.2.1.")
            .arg(quoted(reading.authority));
    case Reading::badPort:
        return QStringLiteral("%1 can't be a port: a port is a number from 1 to 65535.").arg(quoted(reading.port));
    }
    return std::nullopt;
}

// What of a usable reading pages leave out; nothing when they use it whole.
std::optional<QString> noteOf(const Reading &reading) {
    if (reading.problem != Reading::none) return std::nullopt;
    if (reading.userInfo)
        return QStringLiteral("Page addresses leave out the user name and password before the host: pages are public.");
    if (!reading.leftOut.isEmpty())
        return QStringLiteral("Page addresses leave out %1: a site's address ends before any “?” or “#”.").arg(quoted(reading.leftOut));
    if (const auto file = otherPageFile(reading); !file.isEmpty())
        return QStringLiteral("Pages are addressed from the folder that holds %1: the site's home page is that folder's index.html.")
            .arg(quoted(file));
    return std::nullopt;
}

}

SiteAddress::SiteAddress(const QString &websiteURL) {
    const auto reading = read(websiteURL);
    m_reason = reasonOf(reading);
    m_note = noteOf(reading);
    if (reading.problem != Reading::none) return;
    // A user name or password never goes into public pages.
    auto url = reading.url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (url.port() == (url.scheme() == u"https" ? 443 : 80)) url.setPort(-1);   // a browser shows no default port
    m_origin = url.toString(QUrl::FullyEncoded | QUrl::RemovePath);
    m_path = folderOf(resolvedPath(url.path(QUrl::FullyEncoded)));
    if (m_path.endsWith(u'/')) m_path.chop(1);
}

QString SiteAddress::of(const QString &path) const {
    if (!isSet()) return {};
    auto inside = QStringView(path);
    if (inside.startsWith(u'/')) inside = inside.mid(1);
    return m_origin + m_path + u'/' + encodedPath(inside);
}

QString SiteAddress::page(const QString &path) const {
    return path == u"index.html" ? of(QString()) : of(path);
}

std::optional<QString> SiteAddress::problem() const {
    if (m_reason) return *m_reason + QStringLiteral(" Until then the site has no sitemap.xml and no canonical links.");
    return m_note;
}

std::optional<QString> SiteAddress::reasonWith(const QString &websiteURL) { return SiteAddress(websiteURL).reason(); }

std::optional<QString> SiteAddress::problemWith(const QString &websiteURL) { return SiteAddress(websiteURL).problem(); }
