#include "site/SiteAddress.h"

#include "site/SiteText.h"

#include <QRegularExpression>
#include <QUrl>

#include <cctype>

namespace {

// A typed address read as far as it goes.
struct Reading {
    enum Problem { none, empty, noScheme, notWeb, noHost, badHost, controlInHost, notIPv4, badPort } problem = empty;
    QUrl url;            // when problem is none: valid, http or https, with a host
    QString scheme;      // as typed, lower case
    QString authority;   // as typed: what stands between "//" and the path
    QString port;        // as typed, after the host's ":"
    QString leftOut;     // the query and fragment as typed ("?a=1#top"), which pages leave out
    bool userInfo = false;   // a user name (and password) before the host, which pages leave out
};

// The part between "://" and the path, before anything is cleaned out of it.
QString typedAuthority(const QString &websiteURL) {
    const auto text = websiteURL.trimmed();
    const auto start = text.indexOf(QStringLiteral("://"));
    if (start < 0) return {};
    static const QRegularExpression end(QStringLiteral("[/\\\\?#]"));
    const auto authority = QStringView(text).mid(start + 3);
    const auto cut = authority.indexOf(end);
    return (cut < 0 ? authority : authority.left(cut)).toString();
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

Reading read(const QString &websiteURL) {
    Reading reading;
    auto text = SiteText::cleanAddress(websiteURL);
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
    if (const auto cut = rest.indexOf(QRegularExpression(QStringLiteral("[?#]"))); cut >= 0) {
        reading.leftOut = rest.mid(cut);
        rest.truncate(cut);
    }
    rest.replace(u'\\', u'/');   // as a browser reads a web address
    // The host without user information and port, as typed.
    auto host = QStringView(reading.authority);
    if (const auto at = host.lastIndexOf(u'@'); at >= 0) {
        host = host.mid(at + 1);
        reading.userInfo = true;
    }
    const auto colon = host.lastIndexOf(u':');
    if (colon >= 0 && (!host.startsWith(u'[') || host.at(colon - 1) == u']')) {
        reading.port = host.mid(colon + 1).toString();
        host = host.left(colon);
    }
    if (host.isEmpty()) {
        reading.problem = Reading::noHost;
        return reading;
    }
    // Cleaning a control character out of a host name would make another host.
    if (SiteText::holdsAddressControl(typedAuthority(websiteURL))) {
        reading.problem = Reading::controlInHost;
        reading.authority = host.toString();
        return reading;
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

// A part of the typed address quoted in a message, cut short in its middle:
// the field shows it whole, and a long word would widen the form.
QString quoted(const QString &part) {
    constexpr qsizetype longest = 40;
    if (part.size() <= longest) return u'\u201c' + part + u'\u201d';
    qsizetype head = longest / 2, tail = longest / 2;   // never half a surrogate pair
    if (part.at(head - 1).isHighSurrogate()) --head;
    if (part.at(part.size() - tail).isLowSurrogate()) --tail;
    return u'\u201c' + part.left(head) + u'\u2026' + part.right(tail) + u'\u201d';
}

}

SiteAddress::SiteAddress(const QString &websiteURL) {
    const auto reading = read(websiteURL);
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

std::optional<QString> SiteAddress::reasonWith(const QString &websiteURL) {
    const auto reading = read(websiteURL);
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
            .arg(quoted(SiteText::cleanAddress(reading.authority)));
    case Reading::notIPv4:
        return QStringLiteral("%1 can't be an IPv4 address: an IPv4 address is four numbers from 0 to 255, such as 192.0.2.1.")
            .arg(quoted(reading.authority));
    case Reading::badPort:
        return QStringLiteral("%1 can't be a port: a port is a number from 1 to 65535.").arg(quoted(reading.port));
    }
    return std::nullopt;
}

std::optional<QString> SiteAddress::problemWith(const QString &websiteURL) {
    if (auto reason = reasonWith(websiteURL)) return *reason + QStringLiteral(" Until then the site has no sitemap.xml and no canonical links.");
    const auto reading = read(websiteURL);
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
