#include "app/SimulatorMode.h"

#include <QCommandLineParser>

#include "gui/BrowserEngine.h"
#include "shop/MarketRouting.h"

namespace tovanu {

SimulatorModeParse ParseSimulatorMode(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption target(QStringLiteral("marketplace-simulator"),
                                    QStringLiteral("Marketplace simulator address:port"),
                                    QStringLiteral("address:port"));
    const QCommandLineOption ca(QStringLiteral("marketplace-ca"),
                                QStringLiteral("CA certificate of the simulator (PEM)"),
                                QStringLiteral("file"));
    const QCommandLineOption messageLog(QStringLiteral("message-log"),
                                        QStringLiteral("File that gets every message's text"),
                                        QStringLiteral("file"));
    const QCommandLineOption minute(QStringLiteral("schedule-minute"),
                                    QStringLiteral("Seconds in a minute of the background work"),
                                    QStringLiteral("seconds"));
    parser.addOption(target);
    parser.addOption(ca);
    parser.addOption(messageLog);
    parser.addOption(minute);
    SimulatorModeParse result;
    if (!parser.parse(arguments)) {
        result.error = parser.errorText().toStdString();
        return result;
    }
    result.messageLog = parser.value(messageLog).toStdString();
    if (parser.isSet(minute)) {
        bool minuteOk = false;
        const int seconds = parser.value(minute).toInt(&minuteOk);
        if (!parser.isSet(target) || !minuteOk || seconds < 1 || seconds > 60) {
            result.error = "--schedule-minute=SECONDS (1 to 60) goes with --marketplace-simulator";
            return result;
        }
        result.minuteSeconds = seconds;
    }
    if (!parser.isSet(target) && !parser.isSet(ca)) return result;
    const QString value = parser.value(target);
    const qsizetype colon = value.lastIndexOf(u':');
    bool portOk = false;
    const int port = colon > 0 ? value.mid(colon + 1).toInt(&portOk) : 0;
    if (!parser.isSet(target) || !parser.isSet(ca) || !portOk || port < 1 || port > 65535 ||
        parser.value(ca).isEmpty()) {
        result.error = "--marketplace-simulator=ADDRESS:PORT and --marketplace-ca=FILE go together";
        return result;
    }
    result.mode =
        SimulatorMode{value.left(colon).toStdString(), port, parser.value(ca).toStdString()};
    return result;
}

bool ApplySimulatorMode(const SimulatorMode& mode, const MarketHosts& hosts, BrowserEngine& engine,
                        std::string& error) {
    // On failure the engine is left untouched.
    if (!RouteMarketTo(hosts, mode.address, mode.port, mode.caFile, &error)) return false;
    const std::string target = mode.address + ":" + std::to_string(mode.port);
    // Both hosts map to the same target, because the simulator tells them apart by the Host
    // header.
    engine.SetSimulatorRouting("MAP " + hosts.tradeHost + ":443 " + target + ", MAP " +
                                   hosts.logisticsHost + ":443 " + target,
                               mode.caFile);
    return true;
}

QString SimulatorCaption(const SimulatorMode& mode) {
    return QStringLiteral(" [模拟器模式：淘宝连接到 %1:%2]")
        .arg(QString::fromStdString(mode.address))
        .arg(mode.port);
}

}  // namespace tovanu
