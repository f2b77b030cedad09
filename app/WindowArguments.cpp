#include "app/WindowArguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "platform/Version.h"

namespace kalmo {

WindowStart ParseWindowArguments(const QStringList& arguments) {
    WindowStart start;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption keyDir(QStringLiteral("keydir"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("V"), QStringLiteral("version")});
    // Further options of the window are added here, with a line in
    // kWindowUsage and in doc/kalmoclipboard.1.
    parser.addOptions({keyDir, help, version});

    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString reason = parser.errorText().isEmpty()
                                   ? QStringLiteral("unexpected argument: ") + parser.positionalArguments().first()
                                   : parser.errorText();
        start.err = kWindowPrefix + reason.toStdString() + "\n" + kWindowUsageHint;
        start.exitStatus = 2;
        return start;
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        start.out = parser.isSet(help) ? std::string(kWindowUsage) : std::string(kWindowName) + ' ' + kVersion + '\n';
        start.exitStatus = 0;
        return start;
    }
    const std::string dir = parser.value(keyDir).toStdString();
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
