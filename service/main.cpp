// SPDX-FileCopyrightText: The Tarvo developers
// SPDX-License-Identifier: Apache-2.0

#include "dev_service.h"
#include "service_options.h"

#include <QCoreApplication>

#include <cstdio>

// Runs the service as a console program: it parses the arguments, starts the service, prints its
// base URL and enters the event loop. Exit status 0 follows the help text, 2 unusable options and
// 1 a failed start. Standard output carries only the help or the URL; errors and notices go to
// standard error.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvo-devservice"));

    const devservice::ParsedOptions parsed = devservice::parseServiceOptions(app.arguments());
    if (!parsed.help.isEmpty()) {
        std::fputs(qPrintable(parsed.help), stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "tarvo-devservice: %s\n", qPrintable(parsed.error));
        return 2;
    }
    const devservice::ServiceOptions& options = *parsed.options;

    // Declared after the application object, so it is destroyed before it.
    devservice::DevService service;
    QString error;
    if (!service.start(options, &error)) {
        std::fprintf(stderr, "tarvo-devservice: %s\n", qPrintable(error));
        return 1;
    }
    // Tests and scripts read the first line to find the service.
    std::printf("%s\n", qPrintable(service.baseUrl()));
    // Output to a pipe is normally held in a buffer, so without the flush a waiting reader might
    // not see the URL while the event loop runs.
    std::fflush(stdout);

    std::fprintf(stderr, "tarvo-devservice: data in %s\n", qPrintable(options.dataDir));
    if (options.demoUser) {
        std::fprintf(stderr, "tarvo-devservice: development account: user name \"demo\", "
                             "password \"demo\" (give --user NAME:PASSWORD to replace it)\n");
    }
    if (!options.address.isLoopback()) {
        std::fprintf(stderr,
                     "tarvo-devservice: warning: listening on %s, which other machines may "
                     "reach; passwords travel unencrypted over plain HTTP\n",
                     qPrintable(options.address.toString()));
    }
    return QCoreApplication::exec();
}
