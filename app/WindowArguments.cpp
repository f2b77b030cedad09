/*
 * Parses the window's command line into a WindowStart: the help text with status 0, a usage error
 * with 2, a bad --keydir with 1, or else the home folders with status -1 to open the window.
 */
#include "app/WindowArguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace kalmo {

WindowStart ParseWindowArguments(const QStringList& arguments) {
    WindowStart start;
    QCommandLineParser parser;
    // A single dash word such as -keydir is read as --keydir.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption keyDir(QStringLiteral("keydir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    // Further options of the window (--version, say) are added here, with
    // a line in kWindowUsage and in doc/kalmoclipboard.1.
    parser.addOptions({keyDir, help});

    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        // A parse that succeeds but leaves extra arguments has no error text, so the first one is
        // named: "kalmoclipboard extra" gives "unexpected argument: extra".
        const QString reason = parser.errorText().isEmpty()
                                   ? QStringLiteral("unexpected argument: ") + parser.positionalArguments().first()
                                   : parser.errorText();
        start.err = kWindowPrefix + reason.toStdString() + "\n" + kWindowUsageHint;
        start.exitStatus = 2;
        return start;
    }
    if (parser.isSet(help)) {
        start.out = kWindowUsage;
        start.exitStatus = 0;
        return start;
    }
    const std::string dir = parser.value(keyDir).toStdString();
    // Without --keydir the directory is empty, so the check is skipped and FindHome applies its
    // home rule.
    if (!dir.empty()) {
        const std::string problem = KeyDirOptionProblem(dir);
        if (!problem.empty()) {
            start.err = kWindowPrefix + problem + "\n";
            start.exitStatus = 1;
            return start;
        }
    }
    start.home = FindHome(dir);
    return start;
}

}  // namespace kalmo
