#include "site/SiteAddress.h"

#include "site/SiteText.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// A typed address read as far as it goes.
struct Reading {
    enum Problem { none, empty, noScheme, notWeb, noHost, badHost, badPort } problem = empty;
    QUrl url;            // when problem is none: valid, http or https, with a host
    QString scheme;      // as typed, lower case
    QString authority;   // as typed: what stands between "//" and the path
    QString port;        // as typed, after the host's ":"
    QString leftOut;     // the query and fragment as typed ("?a=1#top"), which pages leave out
    bool userInfo = false;   // a user name (and password) before the host, which pages leave out
};

Reading read(const QString &websiteURL) {
    Reading reading;
    const auto text = SiteText::cleanAddress(websiteURL);
    if (text.isEmpty()) return reading;
    static const QRegularExpression start(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*)://([^/?#]*)"));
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
    const auto rest = QStringView(text).mid(match.capturedEnd(0));
    if (const auto cut = rest.indexOf(QRegularExpression(QStringLiteral("[?#]"))); cut >= 0) reading.leftOut = rest.mid(cut).toString();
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
    static const QRegularExpression portNumber(QStringLiteral("^[0-9]{0,5}$"));
    if (!portNumber.match(reading.port).hasMatch() || reading.port.toInt() > 65535) {
        reading.problem = Reading::badPort;
        return reading;
    }
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) {
        reading.problem = Reading::badHost;
        reading.authority = host.toString();
        return reading;
    }
    reading.url = url;
    reading.problem = Reading::none;
    return reading;
}

// A path inside the site with every segment percent-encoded: only letters,
// digits and "-._~" stand as they are.
QString encodedPath(QStringView path) {
    QStringList segments;
    for (const auto segment : path.split(u'/')) segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment.toString())));
    return segments.join(u'/');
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
    const auto url = reading.url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    m_origin = url.toString(QUrl::FullyEncoded | QUrl::RemovePath);
    m_path = url.path(QUrl::FullyEncoded);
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

std::optional<QString> SiteAddress::problemWith(const QString &websiteURL) {
    const auto reading = read(websiteURL);
    const auto noPages = QStringLiteral(" Until then the site has no sitemap.xml and no canonical links.");
    switch (reading.problem) {
    case Reading::empty: return std::nullopt;
    case Reading::noScheme:
        return QStringLiteral("Start the address with https:// (or http://): pages need a full address.") + noPages;
    case Reading::notWeb:
        return QStringLiteral("Use an https:// (or http://) address: a %1 address can't name web pages.").arg(quoted(reading.scheme + u':'))
             + noPages;
    case Reading::noHost: return QStringLiteral("The address has no host name, such as myapp.example.com.") + noPages;
    case Reading::badHost:
        return QStringLiteral("%1 can't be a host name: a host name has letters, digits, hyphens and dots only.").arg(quoted(reading.authority))
             + noPages;
    case Reading::badPort:
        return QStringLiteral("%1 can't be a port: a port is a number up to 65535.").arg(quoted(reading.port)) + noPages;
    case Reading::none: break;
    }
    if (reading.userInfo)
        return QStringLiteral("Page addresses leave out the user name and password before the host: pages are public.");
    if (!reading.leftOut.isEmpty())
        return QStringLiteral("Page addresses leave out %1: a site's address ends before any “?” or “#”.").arg(quoted(reading.leftOut));
    return std::nullopt;
}
