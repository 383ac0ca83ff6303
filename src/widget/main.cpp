/*
 * Runs the widget program in one of two ways: it renders a single widget to a PNG file, or it
 * starts a WidgetHost that shows a widget, the gallery, or the restored placements. The command
 * line is parsed before any QApplication exists, so invalid arguments and help print and exit
 * without a display. The exit codes are 0 for success or help, 1 when a PNG cannot be written or a
 * widget cannot be opened with no stated failure, 2 for invalid arguments, and 3 when the host
 * reports a failure.
 */
#include "shared/WidgetData.h"
#include "widget/KestrovaneProvider.h"
#include "widget/WidgetCommandLine.h"
#include "widget/WidgetHost.h"
#include "widget/WidgetPlacements.h"
#include "widget/WidgetRenderer.h"
#include "widget/WidgetSnapshotReader.h"
#include "widget/WidgetVariant.h"

#include <QApplication>
#include <QTextStream>
#include <cstdio>

using namespace vondrel;

namespace {

int render(const WidgetCommandLine& command)
{
    // The clock lambda returns one fixed time, so the provider and the renderer see the same
    // moment. A valid time given on the command line makes the output repeatable.
    const WidgetChannel channel = WidgetChannel::standard();
    const QDateTime now = command.now.isValid() ? command.now : QDateTime::currentDateTimeUtc();
    KestrovaneProvider provider(channel, [now] { return now; });
    KestrovaneEntry entry;
    // Preview is checked before a data file. With neither, a live snapshot is built. An entry read
    // from a data file is stamped with the same fixed time.
    if (command.preview)
        entry = provider.snapshot(WidgetContext{true});
    else if (!command.dataFile.isEmpty())
        entry = {now, WidgetSnapshotReader::loadFile(command.dataFile)};
    else
        entry = provider.snapshot(WidgetContext{false});
    const QImage image = WidgetRenderer::render(*WidgetVariant::fromName(command.widget), entry, now,
                                                QApplication::palette(), command.scale);
    if (!image.save(command.out, "PNG")) {
        QTextStream(stderr) << "vondrel-widget: cannot write " << command.out << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    // Decided before any display is opened: bad arguments must fail the same way everywhere.
    const WidgetCommandLine command = WidgetCommandLine::parse(raw);
    switch (command.mode) {
    case WidgetCommandLine::Mode::Invalid:
        QTextStream(stderr) << "vondrel-widget: " << command.error << "\n" << WidgetCommandLine::usage();
        return 2;
    case WidgetCommandLine::Mode::Help:
        QTextStream(stdout) << WidgetCommandLine::usage();
        return 0;
    // Rendering forces the offscreen platform, but a QT_QPA_PLATFORM that is already set is left
    // as it is.
    case WidgetCommandLine::Mode::Render:
        // Drawing a PNG needs no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        break;
    default:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vondrel-widget"));
    // The event loop ends on the host's allClosed signal, which is connected below, and not on the
    // closing of the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    if (command.mode == WidgetCommandLine::Mode::Render)
        return render(command);

    WidgetHost::sweepTemporaries();
    WidgetHost host(WidgetChannel::standard(), [] { return QDateTime::currentDateTimeUtc(); });
    QObject::connect(&host, &WidgetHost::allClosed, &app, &QCoreApplication::quit);
    // When no id is given, the widget's own name serves as its id.
    if (command.mode == WidgetCommandLine::Mode::Widget) {
        // Another host already shows this widget, or its folder cannot be written (said).
        if (!host.open(command.widget, command.id.isEmpty() ? command.widget : command.id))
            return host.failure().isEmpty() ? 1 : 3;
    } else if (command.mode == WidgetCommandLine::Mode::Gallery) {
        host.showGallery();
    } else if (host.restore() == 0) {
        if (!host.failure().isEmpty())
            return 3;
        if (!WidgetPlacements::remembered().isEmpty())
            return 0; // every remembered widget is shown by another host
        host.showGallery();
    }
    return app.exec();
}
