// The one stylesheet of every generated page: base rules, then the four
// theme blocks, which follow them so that their values win.
#include "site/SitePages.h"

// Holds the whole look of a generated site as one constant text and hands out a reference to it.
// Base rules give layout and neutral colours; a theme class on an enclosing element then switches
// on one block of descendant rules for background, text and button colours. Those theme selectors
// carry two classes, so .theme-dark .cta beats a plain .cta wherever it stands. That is why
// .cta-secondary marks its background, colour, border and shadow !important: with a single class
// it would otherwise take the theme's filled look. Without a theme class, .cta has no fill of its
// own.
const QString &SitePages::stylesheet() {
    // The raw string ends only at the closing mark with CSS in it, so quotes and brackets in the
    // rules need no escaping. Order matters between rules of equal weight: the 760px media rule
    // must stay after .docs-layout, or narrow screens would keep the 220px sidebar column. A
    // container at full width has 1100 - 2 * 24 = 1052px inside, so review cards of at least 280px
    // with 20px gaps stand three to a row. The review grid's auto-fit lets a lone card stretch
    // across the row, while the portfolio's auto-fill keeps the empty columns and the card's
    // width.
    static const QString css = QStringLiteral(R"CSS(
:root { --max: 1100px; }
* { box-sizing: border-box; }
html, body { margin: 0; padding: 0; }
body { font-family: -apple-system, BlinkMacSystemFont, "SF Pro Display", "Segoe UI", system-ui, sans-serif; line-height: 1.6; -webkit-font-smoothing: antialiased; -moz-osx-font-smoothing: grayscale; }
.container { max-width: var(--max); margin: 0 auto; padding: 0 24px; }
.locale-switcher { position: absolute; top: 16px; right: 16px; z-index: 10; }
.locale-switcher select { padding: 6px 10px; border-radius: 999px; border: 1px solid rgba(0,0,0,0.15); background: rgba(255,255,255,0.7); backdrop-filter: blur(12px); font-size: 0.85rem; cursor: pointer; }
.hero { position: relative; padding: 96px 24px; text-align: center; overflow: hidden; }
.hero.compact { padding: 56px 24px; }
.hero-bg { position: absolute; inset: 0; background-size: cover; background-position: center; opacity: 0.4; z-index: 0; }
.hero-content { position: relative; z-index: 1; max-width: var(--max); margin: 0 auto; }
.logo { width: 128px; height: 128px; border-radius: 28px; box-shadow: 0 18px 40px rgba(0,0,0,0.15); margin-bottom: 24px; }
h1 { font-size: clamp(2.5rem, 6vw, 4.5rem); margin: 0 0 12px; font-weight: 800; letter-spacing: -0.02em; }
.tagline { font-size: clamp(1.1rem, 2vw, 1.5rem); margin: 0 0 36px; opacity: 0.8; }
/* Standard CTA button — properly styled across all themes */
.cta { display: inline-flex; align-items: center; justify-content: center; padding: 16px 36px; font-size: 1.1rem; font-weight: 600; text-decoration: none; border-radius: 999px; transition: transform 0.18s ease, box-shadow 0.18s ease, background 0.18s ease; letter-spacing: -0.01em; min-height: 56px; }
.cta:hover { transform: translateY(-2px); }
/* Apple App Store badge override */
.badge-cta { display: inline-block; text-decoration: none; transition: transform 0.18s ease; }
.badge-cta:hover { transform: scale(1.04); }
.badge-cta svg { display: block; }
.screenshots { padding: 64px 0; overflow-x: auto; }
.screenshot-strip { display: flex; gap: 24px; padding: 0 24px; align-items: flex-start; }
.screenshot-strip img { max-height: 600px; border-radius: 24px; box-shadow: 0 20px 60px rgba(0,0,0,0.2); flex-shrink: 0; }
.description { padding: 64px 0; }
.description p { font-size: 1.125rem; max-width: 720px; margin: 0 auto 18px; }
.description ul { max-width: 720px; margin: 0 auto 18px; padding-left: 1.5rem; }
.description li { font-size: 1.075rem; margin-bottom: 8px; }
.prose { max-width: 720px; }
.prose h2 { margin-top: 2rem; font-size: 1.4rem; }
.reviews { padding: 64px 0; }
.section-title { text-align: center; font-size: 2rem; margin-bottom: 32px; font-weight: 700; letter-spacing: -0.01em; }
.review-grid { display: grid; grid-template-columns: repeat(auto-fit, minmax(280px, 1fr)); gap: 20px; }
.review-card { padding: 24px; border-radius: 16px; background: rgba(0,0,0,0.04); border: 1px solid rgba(0,0,0,0.06); }
.review-card h3 { margin: 8px 0 12px; font-size: 1.1rem; }
.review-card p { margin: 0 0 12px; font-size: 0.975rem; line-height: 1.55; }
.review-stars { color: #f5a623; font-size: 1.1rem; letter-spacing: 2px; }
.review-attribution { font-size: 0.85rem; opacity: 0.7; margin-top: 12px; }
/* === CTA row (primary + optional secondary) === */
.cta-row { display: inline-flex; gap: 14px; flex-wrap: wrap; justify-content: center; }
.cta-secondary { background: transparent !important; color: inherit !important; border: 1.5px solid currentColor !important; box-shadow: none !important; }
.cta-secondary:hover { transform: translateY(-2px); opacity: 0.85; }
/* === Portfolio === */
.portfolio { padding: 64px 0; }
.portfolio-grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(260px, 1fr)); gap: 22px; }
.portfolio-card { display: flex; flex-direction: column; gap: 14px; padding: 22px; border-radius: 20px; text-decoration: none; color: inherit; background: rgba(0,0,0,0.04); border: 1px solid rgba(0,0,0,0.06); transition: transform 0.18s ease, box-shadow 0.18s ease; }
.portfolio-card:hover { transform: translateY(-4px); box-shadow: 0 20px 50px rgba(0,0,0,0.12); }
.portfolio-card h3 { margin: 0; font-size: 1.2rem; }
.portfolio-card p { margin: 4px 0 0; opacity: 0.7; font-size: 0.95rem; }
.portfolio-icon { width: 88px; height: 88px; border-radius: 20px; box-shadow: 0 10px 22px rgba(0,0,0,0.18); }
.portfolio-icon-fallback { display: flex; align-items: center; justify-content: center; font-size: 2.4rem; font-weight: 700; letter-spacing: -0.02em; background: linear-gradient(135deg, rgba(124, 58, 237, 0.85) 0%, rgba(236, 72, 153, 0.85) 100%); color: #ffffff; }
/* === Blog === */
.blog-grid { display: grid; grid-template-columns: repeat(auto-fit, minmax(280px, 1fr)); gap: 22px; }
.blog-card { display: flex; flex-direction: column; gap: 0; border-radius: 18px; overflow: hidden; text-decoration: none; color: inherit; background: rgba(0,0,0,0.04); border: 1px solid rgba(0,0,0,0.06); transition: transform 0.18s ease, box-shadow 0.18s ease; }
.blog-card:hover { transform: translateY(-4px); box-shadow: 0 20px 50px rgba(0,0,0,0.12); }
.blog-hero { width: 100%; height: 180px; object-fit: cover; display: block; }
.blog-meta { padding: 20px; }
.blog-meta h3 { margin: 0 0 4px; font-size: 1.15rem; }
.blog-meta time { font-size: 0.85rem; opacity: 0.6; }
.blog-meta p { margin: 10px 0 0; opacity: 0.8; font-size: 0.95rem; }
.post-hero { width: 100%; border-radius: 18px; margin-bottom: 28px; }
/* === Docs === */
.docs-shell { padding: 40px 0 80px; }
.docs-layout { display: grid; grid-template-columns: 220px 1fr; gap: 48px; }
.docs-sidebar h4 { margin: 16px 0 6px; font-size: 0.85rem; text-transform: uppercase; letter-spacing: 0.05em; opacity: 0.55; }
.docs-sidebar ul { list-style: none; padding: 0; margin: 0 0 12px; }
.docs-sidebar li { padding: 4px 0; }
.docs-sidebar a { color: inherit; text-decoration: none; opacity: 0.75; }
.docs-sidebar a:hover { opacity: 1; }
.docs-sidebar a.active { opacity: 1; font-weight: 600; }
.docs-main { max-width: 720px; }
@media (max-width: 760px) { .docs-layout { grid-template-columns: 1fr; } }
footer { padding: 40px 24px; text-align: center; opacity: 0.7; font-size: 0.9rem; }
.footer-nav { margin-bottom: 8px; }
.footer-nav a { color: inherit; text-decoration: none; }
.footer-nav a:hover { text-decoration: underline; }
/* === Minimal === */
.theme-minimal { background: #ffffff; color: #1a1a1a; }
.theme-minimal .hero { background: linear-gradient(180deg, #fafafa 0%, #ffffff 100%); }
.theme-minimal .cta { background: #1a1a1a; color: #ffffff; box-shadow: 0 6px 16px rgba(0,0,0,0.15); }
.theme-minimal .cta:hover { box-shadow: 0 14px 32px rgba(0,0,0,0.22); }
/* === Dark === */
.theme-dark { background: #0a0a0f; color: #e8e8ee; }
.theme-dark .hero { background: radial-gradient(ellipse at top, rgba(120, 119, 198, 0.3) 0%, rgba(10, 10, 15, 1) 70%); }
.theme-dark .cta { background: linear-gradient(135deg, #7c3aed 0%, #ec4899 100%); color: #ffffff; box-shadow: 0 8px 24px rgba(124, 58, 237, 0.35); }
.theme-dark .cta:hover { box-shadow: 0 18px 44px rgba(124, 58, 237, 0.55); }
.theme-dark .description p, .theme-dark .description li { color: #c8c8d0; }
.theme-dark .review-card { background: rgba(255,255,255,0.04); border-color: rgba(255,255,255,0.08); }
.theme-dark .locale-switcher select { background: rgba(20,20,30,0.7); color: #ffffff; border-color: rgba(255,255,255,0.2); }
/* === Apple-style === */
.theme-apple { background: #f5f5f7; color: #1d1d1f; }
.theme-apple .hero { background: radial-gradient(circle at 20% 30%, rgba(0, 119, 237, 0.18) 0%, transparent 50%), radial-gradient(circle at 80% 70%, rgba(255, 105, 180, 0.15) 0%, transparent 50%), linear-gradient(180deg, #f5f5f7 0%, #ffffff 100%); }
.theme-apple .cta { background: #0077ed; color: #ffffff; box-shadow: 0 10px 30px rgba(0, 119, 237, 0.38); padding: 18px 40px; font-size: 1.15rem; }
.theme-apple .cta:hover { background: #006bd6; box-shadow: 0 18px 48px rgba(0, 119, 237, 0.55); }
.theme-apple h1 { background: linear-gradient(135deg, #1d1d1f 0%, #6e6e73 100%); -webkit-background-clip: text; -webkit-text-fill-color: transparent; }
/* === Liquid Glass === */
.theme-glass { background: linear-gradient(135deg, #e0e7ff 0%, #fce7f3 50%, #fef3c7 100%) fixed; color: #1d1d1f; }
.theme-glass .hero { background: rgba(255,255,255,0.18); backdrop-filter: blur(40px) saturate(180%); -webkit-backdrop-filter: blur(40px) saturate(180%); border-bottom: 1px solid rgba(255,255,255,0.4); }
.theme-glass .cta { background: rgba(255,255,255,0.6); color: #1d1d1f; border: 1px solid rgba(255,255,255,0.8); backdrop-filter: blur(20px); -webkit-backdrop-filter: blur(20px); box-shadow: 0 12px 36px rgba(124, 58, 237, 0.18), inset 0 1px 0 rgba(255,255,255,0.8); }
.theme-glass .cta:hover { background: rgba(255,255,255,0.9); box-shadow: 0 18px 50px rgba(124, 58, 237, 0.32), inset 0 1px 0 rgba(255,255,255,1); }
.theme-glass .logo { box-shadow: 0 24px 60px rgba(124, 58, 237, 0.25); }
.theme-glass .screenshots, .theme-glass .description, .theme-glass .reviews { background: rgba(255,255,255,0.4); backdrop-filter: blur(30px); -webkit-backdrop-filter: blur(30px); }
.theme-glass .review-card { background: rgba(255,255,255,0.55); border-color: rgba(255,255,255,0.7); backdrop-filter: blur(20px); -webkit-backdrop-filter: blur(20px); box-shadow: 0 12px 32px rgba(124, 58, 237, 0.08); }
.theme-glass h1 { background: linear-gradient(135deg, #7c3aed 0%, #db2777 100%); -webkit-background-clip: text; -webkit-text-fill-color: transparent; }
.theme-glass .locale-switcher select { background: rgba(255,255,255,0.5); border-color: rgba(255,255,255,0.8); backdrop-filter: blur(20px); }
)CSS");
    // The static is built on the first call, which C++ makes safe against two threads arriving
    // together, and later calls return the same object. The reference stays valid until static
    // objects are destroyed at exit, so a caller may keep it while pages are being made, but not
    // use it from another static's destructor. As the text is const and shared by every page, a
    // value that differs from page to page can't be put in here; it has to come from the page's
    // own markup or classes.
    return css;
}
