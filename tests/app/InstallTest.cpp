/*
 * Installs the build into a throwaway prefix and checks that the result stands on its own: its
 * desktop entry, AppStream data, icons, module libraries and the program itself. The helpers run
 * outside programs and read the installed files back. The first test goes through one installed
 * tree in order, each part resting on what came before: the install fills the prefix, the desktop
 * entry yields the program's path, and that path is what gets started at the end. The second test
 * needs no install; it holds the settings' version label against the AppStream data in the build
 * folder.
 */
#include "app/views/settings/AboutSettingsView.h"
#include "platform/AppIdentity.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSvgRenderer>
#include <QTest>
#include <QUuid>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// The desktop entry and the AppStream file are named after this id, and the entry's Icon has to
// equal it, so a changed id moves the paths built from it below.
const QString appId = QString::fromLatin1(AppIdentity::id);

// The exit code means something only when finished is true; a program that never started, crashed
// or ran past the limit leaves finished false.
struct Finished {
    bool finished = false;
    int exitCode = -1;
    QString output;   // standard output and error
};

// Runs a program to its end; the limit only stops a program that hangs.
Finished run(const QString &program, const QStringList &arguments,
             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Finished result;
    // waitForFinished also gives false for a program that couldn't start, and a crash counts as
    // finished to QProcess, hence the check of the exit status. The limit is three minutes.
    result.finished = process.waitForFinished(180'000) && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    // The reason goes into the output because that is what the tests print when a check fails.
    if (!result.finished) result.output += QStringLiteral("\n(") + program + QStringLiteral(" didn't finish: ") + process.errorString() + u')';
    return result;
}

// The keys of a desktop entry's main group, their values as written in the file.
QHash<QString, QString> desktopEntryKeys(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QHash<QString, QString> keys;
    bool inMainGroup = false;
    for (const auto &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Any other group header, such as an action's, ends the main group, so its own Exec or
        // Icon can't replace the main one. The value is everything after the first equals sign:
        // "Exec=a --b=c" gives "a --b=c".
        if (line.startsWith(u'[')) inMainGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inMainGroup && line.contains(u'=') && !line.startsWith(u'#')) keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

// The program an Exec value starts, read as a desktop launcher reads it: the
// string's escapes first, then the first argument, quoted or not.
QString execProgram(const QString &exec) {
    // Two layers of escaping come off in turn. A dollar sign inside a quoted argument stands in
    // the file as \\$; this first pass makes it \$, and the quoted branch below makes it $.
    // Undoing both in one pass would leave a backslash in the path.
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] == u'\\' && i + 1 < exec.size()) {
            const QChar next = exec[++i];
            value += next == u's' ? QChar(u' ') : next == u't' ? QChar(u'\t') : next;
        } else {
            value += exec[i];
        }
    }
    QString program;
    if (value.startsWith(u'"')) {
        // Reading stops at the first unescaped quote, so arguments after the program are dropped.
        // A backslash goes only before a quote, backtick, dollar sign or backslash; before other
        // characters it is kept.
        for (qsizetype i = 1; i < value.size() && value[i] != u'"'; ++i) {
            if (value[i] == u'\\' && i + 1 < value.size() && QStringLiteral("\"`$\\").contains(value[i + 1])) ++i;
            program += value[i];
        }
    } else {
        program = value.section(u' ', 0, 0);
    }
    return program;
}

struct AppStreamFacts {
    QString id, launchable, releaseVersion;
};

// A file that can't be opened gives empty facts, and malformed XML ends the loop with what was
// read until then; callers notice by the empty or unequal values.
AppStreamFacts appStreamFacts(const QString &path) {
    QFile file(path);
    AppStreamFacts facts;
    if (!file.open(QIODevice::ReadOnly)) return facts;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // Later elements of the same name overwrite id and launchable, while for releases the
        // first version found stays, so the current release has to come first in the file.
        if (xml.name() == u"id") facts.id = xml.readElementText();
        else if (xml.name() == u"launchable") facts.launchable = xml.readElementText();
        else if (xml.name() == u"release" && facts.releaseVersion.isEmpty())
            facts.releaseVersion = xml.attributes().value(QStringLiteral("version")).toString();
    }
    return facts;
}

// Resolves symbolic links and dots, so two spellings of one file compare equal; a path that
// doesn't exist gives an empty string.
QString canonical(const QString &path) { return QFileInfo(path).canonicalFilePath(); }

}

TEST(Install, AnInstalledCopyRunsFromATemporaryPrefix) {
    TempFolder root;
    // A prefix the desktop entry has to quote and escape.
    const QString prefix = root.path(QStringLiteral("Apps & $HOME's \"tools\"/usr"));
    // As `make install` does it: stripped, which also keeps the copy small.
    const auto install = run(QStringLiteral(TOLVAREN_CMAKE), {QStringLiteral("--install"), QStringLiteral(TOLVAREN_BUILD_DIR),
                                                              QStringLiteral("--prefix"), prefix, QStringLiteral("--strip")});
    // Everything below reads the installed tree, so nothing further is worth checking without it.
    ASSERT_TRUE(install.finished && install.exitCode == 0) << install.output.toStdString();

    // The desktop entry and the AppStream data, named by the app's id, pass the desktop's own checks.
    const QString entry = prefix + QStringLiteral("/share/applications/") + appId + QStringLiteral(".desktop");
    const QString metainfo = prefix + QStringLiteral("/share/metainfo/") + appId + QStringLiteral(".metainfo.xml");
    const auto entryCheck = run(QStringLiteral("desktop-file-validate"), {entry});
    // Output counts as a failure here even with exit code 0, so a mere warning fails the test too.
    EXPECT_TRUE(entryCheck.finished && entryCheck.exitCode == 0 && entryCheck.output.trimmed().isEmpty()) << entryCheck.output.toStdString();
    const auto metainfoCheck = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    EXPECT_TRUE(metainfoCheck.finished && metainfoCheck.exitCode == 0) << metainfoCheck.output.toStdString();
    const auto facts = appStreamFacts(metainfo);
    EXPECT_EQ(facts.id, appId);
    EXPECT_EQ(facts.launchable, appId + QStringLiteral(".desktop"));
    EXPECT_EQ(facts.releaseVersion, QString::fromLatin1(AppIdentity::version));

    const auto keys = desktopEntryKeys(entry);
    EXPECT_EQ(keys.value(QStringLiteral("Icon")), appId);
    const QString program = execProgram(keys.value(QStringLiteral("Exec")));
    // The round trip through the quoting: the spaces, dollar sign and quotes of the prefix must
    // come back exactly as they were.
    EXPECT_EQ(program, prefix + QStringLiteral("/bin/tolvaren"));

    // The icon the entry names, in hicolor: scalable, and drawn at every size panels,
    // menus, switchers and software centres ask for.
    const QString icons = prefix + QStringLiteral("/share/icons/hicolor/");
    EXPECT_TRUE(QSvgRenderer(icons + QStringLiteral("scalable/apps/") + keys.value(QStringLiteral("Icon")) + QStringLiteral(".svg")).isValid());
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString file = icons + QStringLiteral("%1x%1/apps/").arg(size) + keys.value(QStringLiteral("Icon")) + QStringLiteral(".png");
        const QImage image(file);
        // A missing or unreadable file gives a null image of size 0x0, which stops the test here
        // before any pixel is read.
        ASSERT_EQ(image.size(), QSize(size, size)) << file.toStdString();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;                 // the tile's rounded corner
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;   // the tile itself
    }

    // The program opens its module libraries from the prefix, never from this build folder:
    // a stand-in beside it opens each one the same way and says where it was found.
    QDir built(QStringLiteral(TOLVAREN_BUILD_DIR "/lib"));
    QStringList builtNames;
    // Cuts "libtolvaren_" (12 characters) from the front and ".so" (3) from the end:
    // libtolvaren_imagetools.so has 25, so mid(12, 10) leaves "imagetools".
    for (const auto &file : built.entryList({QStringLiteral("libtolvaren_*.so")}, QDir::Files))
        builtNames.append(file.mid(12, file.size() - 15));
    builtNames.sort();
    // Keep these sorted by name, as the list is compared with the sorted names of the build. A new
    // module library fails that comparison until it is added here with a symbol to look up.
    const QList<QPair<QString, QString>> librarySymbols{{QStringLiteral("analytics_charts"), QStringLiteral("tolvaren_createDailyChart")},
                                                        {QStringLiteral("imagetools"), QStringLiteral("tolvaren_dominantColors")},
                                                        {QStringLiteral("search_charts"), QStringLiteral("tolvaren_createRankChart")}};
    QStringList probed, probeArguments;
    for (const auto &[name, symbol] : librarySymbols) {
        probed.append(name);
        probeArguments.append(name + u':' + symbol);
    }
    EXPECT_EQ(builtNames, probed) << "every module library of the build is checked below";
    const QString probe = prefix + QStringLiteral("/bin/tolvaren_library_probe");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVAREN_LIBRARY_PROBE), probe));
    auto probeEnvironment = QProcessEnvironment::systemEnvironment();
    // A value set around the test run must not reach the probe, which has to find the libraries
    // with nothing but its own place to go by.
    probeEnvironment.remove(QStringLiteral("TOLVAREN_LIBRARY_DIR"));
    const auto opened = run(probe, probeArguments, probeEnvironment);
    ASSERT_TRUE(opened.finished && opened.exitCode == 0) << opened.output.toStdString();
    const QStringList openedFiles = opened.output.trimmed().split(u'\n');
    // The probe prints one line for each argument, in the same order; the loop below pairs them by
    // index and relies on equal counts.
    ASSERT_EQ(openedFiles.size(), librarySymbols.size()) << opened.output.toStdString();
    for (qsizetype i = 0; i < openedFiles.size(); ++i) {
        const QString expected = prefix + QStringLiteral("/" TOLVAREN_LIBRARY_INSTALL_DIR "/libtolvaren_") + librarySymbols[i].first + QStringLiteral(".so");
        EXPECT_EQ(canonical(openedFiles[i]), canonical(expected)) << openedFiles[i].toStdString();
    }
    QFile::remove(probe);

    // Started as the desktop entry says, with a clean home, it opens its store there and
    // paints its window (the switch ends it after the first paint).
    const QString home = root.path(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    auto environment = QProcessEnvironment::systemEnvironment();
    // keys() returns a list of its own, so removing entries doesn't disturb the loop. An inherited
    // XDG_DATA_HOME would win over HOME and send the store outside the test's folder. The
    // TOLVAREN_ variables are cleared before the one for the first paint is set, or it would be
    // removed with them.
    for (const auto &key : environment.keys()) {
        if ((key.startsWith(QStringLiteral("XDG_")) && key.endsWith(QStringLiteral("_HOME"))) || key.startsWith(QStringLiteral("TOLVAREN_")))
            environment.remove(key);
    }
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TOLVAREN_EXIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
    const auto started = run(program, {}, environment);
    EXPECT_TRUE(started.finished && started.exitCode == 0) << started.output.toStdString();
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/.local/share/Tolvaren/Tolvaren.sqlite")).isFile());
}

TEST(Install, TheAboutTabShowsTheVersionOfTheAppStreamRelease) {
    const auto facts = appStreamFacts(QStringLiteral(TOLVAREN_BUILD_DIR "/share/") + appId + QStringLiteral(".metainfo.xml"));
    // Also catches a missing file, whose facts are empty; without a version the comparison below
    // would say nothing.
    ASSERT_FALSE(facts.releaseVersion.isEmpty());

    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    const QString service = testKeyringService();
    CredentialsStore store(defaults, service);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    {
        // The view works on the store and the defaults, so this block ends its life before the
        // store is waited for again and the key removed.
        AboutSettingsView about(store, defaults, {});
        const auto *version = about.findChild<QLabel *>(QStringLiteral("version"));
        ASSERT_NE(version, nullptr);
        // The " (" closes the version off: with release 1.2, a label "1.2.1 (…" would otherwise
        // pass as well.
        EXPECT_TRUE(version->text().startsWith(facts.releaseVersion + QStringLiteral(" ("))) << version->text().toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    // The keyring outlives the temporary folder, so the test's entry is removed by hand, once the
    // store has come to rest.
    awaitSync(Keychain::remove(service, QStringLiteral("ASCPrivateKey")));
}
