/*
 * Lets tests run simulator commands against a shell script instead of the real xcrun. The
 * constructor fills a temporary folder with the script's answers and installs the script in the
 * fake tool. From then on the two sides share that folder: a test rewrites a file to change what
 * the next command answers, and reads back what a command left there. The tool's own log of
 * invocations tells which commands ran and with which arguments.
 */
#pragma once

#include "support/FakeTool.h"
#include "support/Temp.h"

#include <QFile>
#include <QStringList>

// A device list of one iOS runtime: devices "U0", "U1", … with the given names and states.
inline QByteArray deviceJson(const QList<std::pair<QString, QString>> &nameAndState) {
    // Opens three brackets, the outer object, the runtime map and the device array, which the
    // return line closes with "]}}".
    QByteArray json = R"({"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-18-2":[)";
    for (qsizetype i = 0; i < nameAndState.size(); ++i) {
        if (i) json += ',';
        // The last arg call fills %2 and %3 in one pass, so a name that itself holds "%3" isn't
        // filled again. Names go in as written and must need no JSON escaping.
        json += QStringLiteral(R"({"udid":"U%1","name":"%2","state":"%3","isAvailable":true})")
                    .arg(i)
                    .arg(nameAndState[i].first, nameAndState[i].second)
                    .toUtf8();
    }
    return json + "]}}";
}

// A fake xcrun that knows simctl's command forms and refuses the rest with
// exit code 64, as the tool does: the device list and app list come from
// files in its folder, a pushed payload is copied aside, a screenshot writes
// a PNG signature, a recording runs until SIGINT and then finishes its file.
// A file "fail-<subcommand>" makes that subcommand fail with its text.
struct FakeSimctl {
    TempFolder folder;
    FakeTool tool{QStringLiteral("xcrun")};

    explicit FakeSimctl(const QByteArray &devices = R"({"devices":{}})") {
        write("devices.json", devices);
        write("apps.plist", "{ \"com.example.demo\" = { CFBundleIdentifier = \"com.example.demo\"; }; }");
        // The line that sets d has to come first, as the script finds its files through $d. Single
        // quotes keep blanks and dollar signs in the path literal; the path itself must hold no
        // single quote.
        tool.setBehaviour({.extraScript = "d='" + folder.path().toUtf8() + "'\n" + script()});
    }

    // Opening for writing alone truncates, so a second write replaces the earlier content whole.
    // The file is closed on return, before a later command can read it.
    void write(const char *name, const QByteArray &bytes) const {
        QFile file(folder.path(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    // A file that isn't there reads as an empty array, the same as an empty file.
    QByteArray read(const char *name) const {
        QFile file(folder.path(QString::fromLatin1(name)));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // The simctl subcommand of every run, in order.
    QStringList subcommands() const {
        QStringList list;
        // Argument 0 is "simctl" and argument 1 the subcommand. value() gives an empty string for
        // a shorter run, where at() would assert.
        for (const auto &arguments : tool.invocations()) list << arguments.value(1);
        return list;
    }

private:
    // Order matters in the script. The "fail-" file is looked up before the arguments are checked,
    // so a planned failure exits with 1 whatever the form, while a refused form exits with 64.
    // Most branches then drop the device by a shift before they look at the rest. For a recording
    // the INT trap is set before the file is first written: once the file exists, an interrupt is
    // sure to reach the trap. The loop sleeps in steps of 0.05 s because the shell runs a trap
    // only between commands.
    static QByteArray script() {
        return R"sh(
fail() { echo "$1" >&2; exit 64; }
whole() { case "$1" in ''|*[!0-9]*) fail "Invalid number: $1";; esac
          [ "$1" -ge "$2" ] && [ "$1" -le "$3" ] || fail "Out of range: $1"; }
number='-?[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?'
[ "$1" = simctl ] || fail "xcrun: error: unable to find utility \"$1\""
shift; cmd="$1"; shift
if [ -f "$d/fail-$cmd" ]; then cat "$d/fail-$cmd" >&2; exit 1; fi
case "$cmd" in
  list) [ "$*" = "devices available -j" ] || fail "Usage: simctl list [-j] devices available"
        cat "$d/devices.json" ;;
  listapps) [ $# -eq 1 ] || fail "Usage: simctl listapps <device>"; cat "$d/apps.plist" ;;
  boot|openurl) [ -n "$1" ] || fail "Usage: simctl $cmd <device>"
        [ "$cmd" = boot ] && [ $# -ne 1 ] && fail "Usage: simctl boot <device>"
        [ "$cmd" = openurl ] && [ $# -ne 2 ] && fail "Usage: simctl openurl <device> <url>"
        : ;;
  push) [ $# -eq 3 ] && [ -f "$3" ] || fail "Invalid push payload"; cp "$3" "$d/pushed" ;;
  status_bar) shift
    case "$1" in
      clear) [ $# -eq 1 ] || fail "Usage: simctl status_bar <device> clear" ;;
      override) shift
        while [ $# -gt 0 ]; do
          [ $# -ge 2 ] || fail "Missing value for $1"
          case "$1" in
            --time|--operatorName) ;;
            --batteryState) case "$2" in charged|charging|discharging) ;; *) fail "Invalid battery state: $2";; esac ;;
            --batteryLevel) whole "$2" 0 100 ;;
            --cellularBars) whole "$2" 0 4 ;;
            --wifiBars) whole "$2" 0 3 ;;
            *) fail "Unrecognized option: $1" ;;
          esac
          shift 2
        done ;;
      *) fail "Usage: simctl status_bar <device> override|clear" ;;
    esac ;;
  location) shift
    case "$1" in
      set) [ $# -eq 2 ] && printf '%s' "$2" | grep -Eqx -e "$number,$number" || fail "Invalid coordinate: $2" ;;
      clear) [ $# -eq 1 ] || fail "Usage: simctl location <device> clear" ;;
      *) fail "Usage: simctl location <device> set|clear" ;;
    esac ;;
  ui) shift; [ $# -eq 2 ] || fail "Usage: simctl ui <device> <option> <value>"
    case "$1:$2" in
      appearance:dark|appearance:light) ;;
      increase_contrast:enabled|increase_contrast:disabled) ;;
      content_size:extra-small|content_size:small|content_size:medium|content_size:large) ;;
      content_size:extra-large|content_size:extra-extra-large|content_size:extra-extra-extra-large) ;;
      content_size:accessibility-medium|content_size:accessibility-large|content_size:accessibility-extra-large) ;;
      content_size:accessibility-extra-extra-large|content_size:accessibility-extra-extra-extra-large) ;;
      *) fail "Invalid ui option: $1 $2" ;;
    esac ;;
  spawn) shift
    [ "$1 $2" = "defaults write" ] || fail "Only defaults write is known here"
    shift 2; domain="$1"; key="$2"; type="$3"; shift 3
    case "$domain:$key:$type" in
      com.apple.Accessibility:ReduceMotionEnabled:-int) [ $# -eq 1 ] && case "$1" in 0|1) true;; *) false;; esac \
          || fail "Invalid value" ;;
      NSGlobalDomain:AppleLocale:-string) [ $# -eq 1 ] || fail "One locale expected" ;;
      NSGlobalDomain:AppleLanguages:-array)
        for code in "$@"; do case "$code" in *\"*|*,*) fail "Quotes or commas stay in the value: $code";; esac; done ;;
      *) fail "Unexpected defaults write: $domain $key $type" ;;
    esac ;;
  io) shift
    case "$1" in
      screenshot) [ $# -eq 3 ] && [ "$2" = --type=png ] || fail "Usage: simctl io <device> screenshot --type=png <file>"
        printf '\211PNG\r\n\032\n' > "$3" ;;
      recordVideo) [ $# -eq 3 ] || fail "Usage: simctl io <device> recordVideo --codec=<codec> <file>"
        case "$2" in --codec=h264|--codec=hevc) ;; *) fail "Invalid codec: $2";; esac
        trap 'echo finished >> "$3"; exit 0' INT
        echo started > "$3"
        while :; do sleep 0.05; done ;;
      *) fail "Unknown io operation: $1" ;;
    esac ;;
  *) fail "Unknown subcommand: $cmd" ;;
esac
exit 0
)sh";
    }
};
