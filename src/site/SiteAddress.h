#pragma once

#include <QString>

#include <optional>

// The site's public address (the project's websiteURL) and the absolute
// addresses of its pages and files, as canonical links, alternates, the
// sitemap, robots.txt, og:image and structured data write them.
//
// An address can name pages when it is an http or https address with a valid
// host (a host name of letters, digits, hyphens and dots, an IPv4 address of
// four numbers up to 255, or an IPv6 address in brackets) and a port from 1
// to 65535. Written addresses are always complete and percent-encoded (a
// space is "%20", "[" is "%5B", a host in another script its ASCII form) and
// read as a browser resolves them: no default port, no "." or ".." segments,
// a path that ends in a page's file ("/app/index.html") names its folder, and
// "\" stands for "/". A control character in the scheme, the "://", the
// host or the path names no pages, since leaving it out would name another
// address than the one typed; messages quote it as typed, each such character
// written as its code ("exa\u0001mple.com"). Those at the ends are left out,
// as browsers leave them, and so are tabs and line breaks in the path, which
// browsers drop there. A query or fragment in
// the typed address is left out, so page paths never end up inside one, and
// so is a user name or password before the host, since pages are public.
// Any other text (no scheme, no host, a host that can't be one) names no
// pages: the site is then built as without an address, and problem() says
// why, for the field where it is typed. The text is read once: the addresses
// pages are written with and what the field and the build's status say come
// from that one reading, so they can't disagree.
class SiteAddress {
public:
    explicit SiteAddress(const QString &websiteURL);

    // Absolute addresses can be made.
    bool isSet() const { return !m_origin.isEmpty(); }

    // The address of a file or folder inside the site ("assets/icon.png",
    // "apps/one/"): the base, one "/", and the path with each segment
    // percent-encoded. Empty when !isSet().
    QString of(const QString &path) const;
    // The address a page is known by, its canonical link and sitemap entry
    // alike: the site's own index.html is the site's folder ("…/app/"), every
    // other page its file ("…/de-DE/index.html", "…/blog/launch.html").
    QString page(const QString &path) const;

    // Why the address names no pages, or what of it pages leave out (a
    // query or fragment); nothing for an empty or fully usable address.
    // What the field under the typed address says.
    std::optional<QString> problem() const;
    // Why the address names no pages, in one sentence; nothing when it names
    // pages or is empty. What a build's status says.
    const std::optional<QString> &reason() const { return m_reason; }

    static std::optional<QString> problemWith(const QString &websiteURL);
    static std::optional<QString> reasonWith(const QString &websiteURL);

private:
    std::optional<QString> m_reason;
    std::optional<QString> m_note;
    QString m_origin;   // scheme and authority, encoded ("https://xn--bcher-kva.example:8443")
    QString m_path;     // the base path, encoded, without its one trailing "/"
};
